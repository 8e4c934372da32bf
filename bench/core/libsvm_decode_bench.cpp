// Throughput of decode_libsvm on a LIBSVM file of 2e5 records with 30 to 70
// stored values each (feature count 1e5): libsvm.svm from the folder in
// VK_BENCH_DIR (default build/bench-data) when it is there, otherwise the
// same shape of data generated here, deterministically, into a temporary
// file. Rates count the file's bytes; median_MB/s is the median of the runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text_source.hpp"
#include "vellumkite/libsvm_decoder.hpp"

namespace {

using vellumkite::ArtifactStream;
using vellumkite::LibsvmRecipe;
using vellumkite::LogicalType;

constexpr std::uint64_t kFeatureCount = 100000;

const LibsvmRecipe& bench_recipe() {
  static const LibsvmRecipe recipe{"y", kFeatureCount, LogicalType::kFloat64};
  return recipe;
}

// splitmix64, with uniform and normal deviates of our own, so the bytes do
// not depend on how a standard library implements its distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  // In (0, 1): never 0, so a formatted value is never a stored zero.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }
  double normal() {
    return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
  }

 private:
  std::uint64_t state_;
};

// Per record a label "%.4g" of N(0, 10^2), then 30 to 70 distinct indices
// below the feature count in increasing order, valued "%.3g" of U(0, 1) six
// times in ten, "1" three times, "%.5g" of N(0, 100^2) once.
std::string generate_libsvm(std::size_t records) {
  Random random(303);
  std::string text;
  text.reserve(records * 530);
  std::vector<std::uint64_t> indices;
  char buffer[48];
  for (std::size_t record = 0; record < records; ++record) {
    std::snprintf(buffer, sizeof buffer, "%.4g", random.normal() * 10);
    text += buffer;
    indices.resize(30 + random.below(41));
    for (std::uint64_t& index : indices) index = 1 + random.below(kFeatureCount);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (std::uint64_t index : indices) {
      const std::uint64_t kind = random.below(10);
      if (kind < 6) {
        std::snprintf(buffer, sizeof buffer, " %llu:%.3g", static_cast<unsigned long long>(index),
                      random.uniform());
      } else if (kind < 9) {
        std::snprintf(buffer, sizeof buffer, " %llu:1", static_cast<unsigned long long>(index));
      } else {
        std::snprintf(buffer, sizeof buffer, " %llu:%.5g", static_cast<unsigned long long>(index),
                      random.normal() * 100);
      }
      text += buffer;
    }
    text += '\n';
  }
  return text;
}

// Removes the generated file when the process ends.
struct TemporaryFile {
  std::string path;
  ~TemporaryFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// The benchmark file's path, or "" when neither found nor written.
const std::string& bench_path() {
  static TemporaryFile generated;
  static const std::string path = [] {
    const char* dir = std::getenv("VK_BENCH_DIR");
    const std::string shared =
        std::string(dir != nullptr && *dir != '\0' ? dir : "build/bench-data") + "/libsvm.svm";
    if (std::ifstream(shared, std::ios::binary)) return shared;
    const char* tmp = std::getenv("TMPDIR");
    std::string name =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vk_libsvm_bench_XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::string();
    const std::string text = generate_libsvm(200000);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    generated.path = name;
    std::fprintf(stderr, "generated %zu bytes into %s\n", text.size(), name.c_str());
    return written ? name : std::string();
  }();
  return path;
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// The bytes of the file, read once, for the in-memory runs.
const std::string& bench_text() {
  static const std::string text = [] {
    std::ifstream file(bench_path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }();
  return text;
}

// Runs one decode per iteration from the stream `open` gives.
template <typename Open>
void run_decodes(benchmark::State& state, Open open) {
  const std::size_t size = bench_text().size();
  if (size == 0) {
    state.SkipWithError("no LIBSVM benchmark file");
    return;
  }
  std::vector<double> seconds;
  std::uint64_t stored = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    vellumkite::Result<ArtifactStream> stream = open();
    if (!stream.ok()) {
      state.SkipWithError(stream.failure().message.c_str());
      return;
    }
    auto decoded = vellumkite::decode_libsvm(std::move(*stream), bench_recipe(), {});
    if (!decoded.ok()) {
      state.SkipWithError(decoded.failure().message.c_str());
      return;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    stored = decoded->front().column_indices.size();
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["median_MB/s"] = static_cast<double>(size) / 1e6 / median(seconds);
  state.counters["stored_values"] = static_cast<double>(stored);
}

// Through open_artifact, as vk_decode reads it.
void BM_DecodeLibsvmFile(benchmark::State& state) {
  run_decodes(state, [] { return vellumkite::open_artifact(bench_path(), "none"); });
}

// From memory: the decoder alone, without the file's reads.
void BM_DecodeLibsvmMemory(benchmark::State& state) {
  run_decodes(state, [] {
    return vellumkite::Result<ArtifactStream>(
        ArtifactStream(std::make_unique<TextSource>(bench_text())));
  });
}

BENCHMARK(BM_DecodeLibsvmFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DecodeLibsvmMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
