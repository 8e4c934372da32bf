// Throughput of decode_delimited_text over an in-memory CSV of about 100 MB:
// int64 beyond 2^31, float64 of varied forms, strings with quoted fields
// holding delimiters and doubled quotes, and bools. Set VK_BENCH_CSV to the
// csv_main.csv written by the shared data generator to use that file;
// otherwise similar data is generated here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench_csv_recipes.hpp"
#include "text_source.hpp"
#include "vellumkite/delimited_text_decoder.hpp"

namespace {

using vellumkite::ArtifactStream;
using vellumkite::ColumnDeclaration;
using vellumkite::DelimitedTextRecipe;
using vellumkite::LogicalType;

// Three to nine ASCII letters; about one word in a hundred also ends in a two-byte UTF-8
// character, so the text is not pure ASCII.
std::string random_word(std::mt19937_64& random) {
  std::string word(3 + random() % 7, 'a');
  for (char& c : word) c = static_cast<char>('a' + random() % 26);
  if (random() % 100 == 0) word += "\xC3\xA9";
  return word;
}

// The same mix as the shared generator's main CSV, row for row in kind.
std::string generate_csv(std::size_t rows) {
  // The fixed seed repeats the same data on every run with one standard library. Each draw
  // advances the shared generator, so adding, removing or moving one changes everything after it.
  std::mt19937_64 random(101);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> normal;
  std::string text = "i64_a,i64_b,f64_a,f64_b,f64_c,str_a,str_b,bool_a\n";
  // About 92 bytes a row, or 92 MB for a million rows, reserved up front to avoid repeated
  // regrowth and copying.
  text.reserve(rows * 92);
  char buffer[64];
  for (std::size_t row = 0; row < rows; ++row) {
    if (unit(random) < 0.6) {
      text += std::to_string(random() % 1000000);
    } else {
      // Magnitudes from 2^31 to 2^40 - 1, so these values need more than 32 bits with either sign.
      long long magnitude =
          static_cast<long long>((1ULL << 31) + random() % ((1ULL << 40) - (1ULL << 31)));
      text += std::to_string(random() % 2 ? magnitude : -magnitude);
    }
    text += ',';
    // A nonzero first digit plus 0 to 18 more gives 1 to 19 digits with no leading zero.
    std::string digits = std::to_string(random() % 9 + 1);
    for (std::size_t n = random() % 19; n > 0; --n)
      digits += static_cast<char>('0' + random() % 10);
    // The int64 maximum, 9223372036854775807, has 19 digits, so a leading 9 could overflow. With 8
    // in its place the largest possible text is 8999999999999999999, which fits with either sign.
    if (digits.size() == 19 && digits[0] == '9') digits[0] = '8';
    text += (unit(random) < 0.3 ? "-" : "") + digits + ',';
    // 17 significant digits are enough to recover the exact double; the scale runs from 1e-6 to
    // 1e6.
    std::snprintf(buffer, sizeof buffer, "%.17g,",
                  normal(random) * std::pow(10.0, int(random() % 13) - 6));
    text += buffer;
    std::snprintf(buffer, sizeof buffer, "%.2f,", unit(random) * 1e4);
    text += buffer;
    // Magnitudes span 1e-300 to 1e300, so only the exponent formats below print it. It is drawn
    // for every row, even when another case is chosen.
    double wide = (random() % 2 ? -1 : 1) * std::pow(10.0, unit(random) * 600 - 300);
    switch (random() % 10) {
      case 0:
      case 1:
      case 2: std::snprintf(buffer, sizeof buffer, "%.6e,", wide); break;
      case 3:
      case 4: std::snprintf(buffer, sizeof buffer, "%.3E,", wide); break;
      case 5:
      case 6:
        std::snprintf(buffer, sizeof buffer, "%.0f,", std::round(unit(random) * 2e6 - 1e6));
        break;
      case 7:
      case 8: std::snprintf(buffer, sizeof buffer, "%g,", normal(random)); break;
      default: std::snprintf(buffer, sizeof buffer, "%.1f,", normal(random) * 10); break;
    }
    text += buffer;
    std::string w1 = random_word(random), w2 = random_word(random);
    switch (random() % 100) {
      case 0:
      case 1:
      case 2:
      case 3:
      // A quoted field containing the delimiter, in 5% of rows.
      case 4: text += "\"" + w1 + ", " + w2 + "\""; break;
      case 5:
      // In 2% of rows, words abc and def become "abc ""def""", which reads back as abc "def".
      case 6: text += "\"" + w1 + " \"\"" + w2 + "\"\"\""; break;
      // In 1% of rows the field opens with an escaped quote and also holds a comma: """abc"", def"
      // reads back as "abc", def.
      case 7: text += "\"\"\"" + w1 + "\"\", " + w2 + "\""; break;
      default: text += w1 + " " + w2; break;
    }
    std::snprintf(buffer, sizeof buffer, ",cat_%03d,", int(random() % 200 + 1));
    text += buffer;
    text += random() % 2 ? "true\n" : "false\n";
  }
  return text;
}

// Loaded or generated on first use, then shared by both benchmarks, so neither times the
// preparation. An unset variable goes straight to generation; an unreadable or empty file does so
// after a notice on stderr.
const std::string& bench_csv() {
  static const std::string text = [] {
    if (const char* path = std::getenv("VK_BENCH_CSV")) {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      if (file && !bytes.str().empty()) return bytes.str();
      std::fprintf(stderr, "cannot read VK_BENCH_CSV=%s; generating data\n", path);
    }
    return generate_csv(1000000);
  }();
  return text;
}

// state.range(0) is the stream's buffer size.
void BM_DecodeDelimitedText(benchmark::State& state) {
  const std::string& text = bench_csv();
  for (auto _ : state) {
    // Decoding takes the stream by move, so each iteration needs a new one over the same text.
    ArtifactStream stream(std::make_unique<TextSource>(text),
                          static_cast<std::size_t>(state.range(0)));
    auto decoded = vellumkite::decode_delimited_text(std::move(stream),
                                                     vellumkite::bench::main_csv_recipe(), {});
    if (!decoded.ok()) {
      state.SkipWithError(decoded.failure().message.c_str());
      // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
      break;
    }
    // The decoded columns are destroyed at the end of each iteration, so freeing them is part of
    // the measured time.
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The same bytes typed as strings only: the cost of reading, checking and
// cutting records, without number conversion.
void BM_DecodeDelimitedTextAsStrings(benchmark::State& state) {
  const std::string& text = bench_csv();
  // A copy, because retyping the columns of the shared recipe would also change what
  // BM_DecodeDelimitedText decodes.
  DelimitedTextRecipe recipe = vellumkite::bench::main_csv_recipe();
  for (ColumnDeclaration& column : recipe.columns) column.type = LogicalType::kString;
  for (auto _ : state) {
    ArtifactStream stream(std::make_unique<TextSource>(text));
    auto decoded = vellumkite::decode_delimited_text(std::move(stream), recipe, {});
    if (!decoded.ok()) {
      state.SkipWithError(decoded.failure().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeDelimitedTextAsStrings)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs once with the stream's own buffer size constant and once with 64 KiB, to show how much the
// buffer size matters.
BENCHMARK(BM_DecodeDelimitedText)
    ->Arg(ArtifactStream::kBufferSize)
    ->Arg(1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
