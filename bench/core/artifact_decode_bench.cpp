// Decodes the benchmark files the way vk_decode does, through open_artifact:
// csv_main.csv as it is, gzipped and bzipped, and the short-text csv_small.csv
// as it is and gzipped, from the folder in VK_BENCH_DIR (default
// build/bench-data, where make bench writes them). Rates count decompressed
// bytes. Each run reports the peak resident memory of the process while it
// ran, which should be about the same for every compression of a file: only
// the decoded values may grow it. The gzip runs are also timed against
// `gzip -dc` on the same file, as a ratio of medians.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_csv_recipes.hpp"
#include "bench_support.hpp"
#include "vellumkite/delimited_text_decoder.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A benchmark file: its plain name and its recipe.
struct BenchFile {
  const char* name;
  const vellumkite::DelimitedTextRecipe& (*recipe)();
};

const BenchFile kMainCsv{"csv_main.csv", vellumkite::bench::main_csv_recipe};
const BenchFile kSmallCsv{"csv_small.csv", vellumkite::bench::small_csv_recipe};
const BenchFile kNumericCsv{"csv_numeric.csv", vellumkite::bench::numeric_csv_recipe};

std::string bench_path(const BenchFile& file, const char* suffix) {
  const char* dir = std::getenv("VK_BENCH_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "build/bench-data") + "/" + file.name +
         suffix;
}

// Every compression of a file holds the same text, so the plain file's size
// is the decompressed size of each; 0 when it is missing.
std::int64_t decompressed_size(const BenchFile& file) {
  struct stat status;
  return stat(bench_path(file, "").c_str(), &status) == 0
             ? static_cast<std::int64_t>(status.st_size)
             : 0;
}

// A /proc/self/status field in kB, or -1 where there is none.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

// Peak resident memory since the last reset_peak_memory, in MB. Linux lets
// the peak be reset through clear_refs, to the memory resident now;
// elsewhere ru_maxrss is the peak of the whole process, so later runs
// inherit the peaks of earlier ones.
bool reset_peak_memory() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.flush();
  return static_cast<bool>(clear_refs);
}

double peak_memory_mb() {
  long kib = status_kib("VmHWM");
  if (kib < 0) {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    kib = usage.ru_maxrss;
  }
  return static_cast<double>(kib) / 1024.0;
}

using vellumkite::bench::median;

// Median seconds of `gzip -dc` on a file's gzip form, measured once per
// process over five runs; 0 when the command fails.
double gzip_command_seconds(const BenchFile& file) {
  static std::map<std::string, double> measured;
  auto found = measured.find(file.name);
  if (found != measured.end()) return found->second;
  const std::string command = "gzip -dc '" + bench_path(file, ".gz") + "' > /dev/null";
  std::vector<double> samples;
  for (int run = 0; run < 5; ++run) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) return measured[file.name] = 0.0;
    samples.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return measured[file.name] = median(samples);
}

// Runs `work` (which returns false after calling SkipWithError) once per
// iteration, each after `idle` untimed, and sets the counters shared by
// every benchmark here.
template <typename Work>
void run_timed(benchmark::State& state, const BenchFile& file, const char* compression, Work work,
               std::chrono::seconds idle = std::chrono::seconds(0)) {
  const std::int64_t size = decompressed_size(file);
  if (size == 0) {
    state.SkipWithError(("cannot find " + bench_path(file, "")).c_str());
    return;
  }
  const bool peak_resets = reset_peak_memory();
  const double start_mb = static_cast<double>(std::max(status_kib("VmRSS"), 0L)) / 1024.0;
  std::vector<double> seconds;
  for (auto _ : state) {
    if (idle.count() > 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(idle);
      state.ResumeTiming();
    }
    const Clock::time_point start = Clock::now();
    if (!work()) break;
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (state.error_occurred()) return;
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["median_MB/s"] = static_cast<double>(size) / 1e6 / median(seconds);
  state.counters["peak_MB"] = peak_memory_mb();
  // Only meaningful where the peak was reset for this run.
  if (peak_resets) state.counters["peak_growth_MB"] = peak_memory_mb() - start_mb;
  if (std::string(compression) == "gzip" && gzip_command_seconds(file) > 0) {
    state.counters["gzip_dc_ms"] = gzip_command_seconds(file) * 1e3;
    state.counters["vs_gzip_dc"] = median(seconds) / gzip_command_seconds(file);
  }
}

// The opened file, or nullopt after skipping the benchmark.
std::optional<vellumkite::ArtifactStream> open_or_skip(benchmark::State& state,
                                                       const BenchFile& file,
                                                       const char* compression,
                                                       const char* suffix) {
  vellumkite::Result<vellumkite::ArtifactStream> stream =
      vellumkite::open_artifact(bench_path(file, suffix), compression);
  if (!stream.ok()) {
    state.SkipWithError(stream.failure().message.c_str());
    return std::nullopt;
  }
  return std::move(*stream);
}

enum class RecipeVersion { kOne, kThree };

// The whole decode: decompression, record checks and typing. Version 3 reads
// the same file as a header and data, with no preamble.
bool decode_once(benchmark::State& state, const BenchFile& file, const char* compression,
                 const char* suffix, RecipeVersion version = RecipeVersion::kOne) {
  std::optional<vellumkite::ArtifactStream> stream = open_or_skip(state, file, compression, suffix);
  if (!stream) return false;
  const vellumkite::DelimitedTextRecipe& recipe = file.recipe();
  auto decoded = version == RecipeVersion::kOne
                     ? vellumkite::decode_delimited_text(std::move(*stream), recipe, {})
                     : vellumkite::decode_delimited_text_v3(std::move(*stream), recipe, 0, true);
  if (!decoded.ok()) {
    state.SkipWithError(decoded.failure().message.c_str());
    return false;
  }
  benchmark::DoNotOptimize(decoded);
  return true;
}

void BM_DecodeArtifact(benchmark::State& state, const char* compression, const char* suffix) {
  run_timed(state, kMainCsv, compression,
            [&] { return decode_once(state, kMainCsv, compression, suffix); });
}

void BM_DecodeArtifactV3(benchmark::State& state, const char* compression, const char* suffix) {
  run_timed(state, kMainCsv, compression, [&] {
    return decode_once(state, kMainCsv, compression, suffix, RecipeVersion::kThree);
  });
}

void BM_DecodeSmallTexts(benchmark::State& state, const char* compression, const char* suffix) {
  run_timed(state, kSmallCsv, compression,
            [&] { return decode_once(state, kSmallCsv, compression, suffix); });
}

void BM_DecodeNumericTable(benchmark::State& state, const char* compression, const char* suffix) {
  run_timed(state, kNumericCsv, compression,
            [&] { return decode_once(state, kNumericCsv, compression, suffix); });
}

// Back to back, each decode reuses the memory the last one freed. A decode
// in an R session usually follows a pause, and memory left free for a few
// seconds can be much slower to touch again: a virtual machine with free
// page reporting hands free 2 MiB blocks back to its host, and then huge
// pages cost several times what small ones do. So the same decode, each
// after idle seconds.
void BM_DecodeArtifactAfterIdle(benchmark::State& state, const char* compression,
                                const char* suffix) {
  run_timed(
      state, kMainCsv, compression,
      [&] { return decode_once(state, kMainCsv, compression, suffix); }, std::chrono::seconds(3));
}

// Only the stream: what decompression costs before any record is read.
void BM_ReadArtifact(benchmark::State& state, const char* compression, const char* suffix) {
  run_timed(state, kMainCsv, compression, [&] {
    std::optional<vellumkite::ArtifactStream> stream =
        open_or_skip(state, kMainCsv, compression, suffix);
    if (!stream) return false;
    for (;;) {
      vellumkite::Result<std::string_view> bytes = stream->peek();
      if (!bytes.ok()) {
        state.SkipWithError(bytes.failure().message.c_str());
        return false;
      }
      if (bytes->empty()) break;
      benchmark::DoNotOptimize(bytes->data());
      stream->consume(bytes->size());
    }
    return true;
  });
}

BENCHMARK_CAPTURE(BM_DecodeArtifact, none, "none", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeArtifact, gzip, "gzip", ".gz")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeArtifact, bzip2, "bzip2", ".bz2")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeArtifactV3, none, "none", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeArtifactV3, gzip, "gzip", ".gz")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeSmallTexts, none, "none", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeSmallTexts, gzip, "gzip", ".gz")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeNumericTable, none, "none", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_DecodeArtifactAfterIdle, none, "none", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadArtifact, none, "none", "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);
BENCHMARK_CAPTURE(BM_ReadArtifact, gzip, "gzip", ".gz")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace

int main(int argc, char** argv) { return vellumkite::bench::run_benchmarks(argc, argv); }
