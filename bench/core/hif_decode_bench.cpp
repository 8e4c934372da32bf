// Throughput of the JSON reader alone and of the whole HIF decode on
// hif_main.json from the folder in VK_BENCH_DIR (default build/bench-data,
// where make bench writes it): 2e5 nodes and 5e4 hyperedges with a weight and
// a string attribute, 1e6 weighted incidences. Where simdjson was found, its
// DOM parse plus the extraction of the same columns runs as the peer. All run
// from memory, so the file's reads are not timed. Rates count the document's
// bytes; median_MB/s and median_s are the medians of the runs. For paired
// figures run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "json/json_reader.hpp"
#include "text_source.hpp"
#include "vellumkite/hif_decoder.hpp"

#if defined(VK_BENCH_HAVE_SIMDJSON)
#include "simdjson_hif_peer.hpp"
#endif

namespace {

using vellumkite::ArtifactStream;
using vellumkite::HifRecipe;
using vellumkite::LogicalType;

// The recipe the document was written for: int64 IDs, weights everywhere and
// a string "name" on nodes and hyperedges.
const HifRecipe& bench_recipe() {
  static const HifRecipe recipe = [] {
    HifRecipe r;
    r.directed = false;
    r.node_id = LogicalType::kInt64;
    r.edge_id = LogicalType::kInt64;
    r.nodes.weight = true;
    r.nodes.attributes = {{"name", LogicalType::kString}};
    r.hyperedges.weight = true;
    r.hyperedges.attributes = {{"name", LogicalType::kString}};
    r.incidences.weight = true;
    return r;
  }();
  return recipe;
}

// The document's bytes, read once; empty when the file is missing.
const std::string& bench_text() {
  static const std::string text = [] {
    const char* dir = std::getenv("VK_BENCH_DIR");
    const std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "build/bench-data") + "/hif_main.json";
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }();
  return text;
}

// Times `run` once per iteration; it returns an empty text, or why it failed.
template <typename Run>
void time_runs(benchmark::State& state, Run run) {
  const std::size_t size = bench_text().size();
  if (size == 0) {
    state.SkipWithError("no hif_main.json: run make bench, or set VK_BENCH_DIR");
    return;
  }
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = run();
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      return;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  const double median_seconds = vellumkite::bench::median(seconds);
  state.counters["median_MB/s"] = static_cast<double>(size) / 1e6 / median_seconds;
  state.counters["median_s"] = median_seconds;
}

// Times `run` (stream -> Result) over a fresh stream of the document; the
// result is freed inside the timing, as a caller's would be.
template <typename Run>
void run_timed(benchmark::State& state, Run run) {
  time_runs(state, [&]() -> std::string {
    auto result = run(ArtifactStream(std::make_unique<TextSource>(bench_text())));
    benchmark::DoNotOptimize(result);
    return result.ok() ? std::string() : result.failure().message;
  });
}

void BM_ReadJsonDocument(benchmark::State& state) {
  run_timed(state, [](ArtifactStream stream) {
    return vellumkite::read_json_document(std::move(stream));
  });
}

void BM_DecodeHif(benchmark::State& state) {
  run_timed(state, [](ArtifactStream stream) {
    return vellumkite::decode_hif(std::move(stream), bench_recipe());
  });
}

BENCHMARK(BM_ReadJsonDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DecodeHif)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

#if defined(VK_BENCH_HAVE_SIMDJSON)
void BM_SimdjsonHifPeer(benchmark::State& state) {
  // The padded copy is made once, outside the timing.
  static const std::string padded =
      bench_text() + std::string(vellumkite::bench::simdjson_padding(), ' ');
  const std::string_view document(padded.data(), bench_text().size());
  time_runs(state, [&]() -> std::string {
    const std::size_t rows = vellumkite::bench::simdjson_hif_rows(document);
    benchmark::DoNotOptimize(rows);
    return rows != 0 ? std::string() : std::string("simdjson could not read the document");
  });
}

BENCHMARK(BM_SimdjsonHifPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
#endif

}  // namespace

int main(int argc, char** argv) { return vellumkite::bench::run_benchmarks(argc, argv); }
