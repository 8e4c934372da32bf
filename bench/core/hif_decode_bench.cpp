// Throughput of the JSON reader alone and of the whole HIF decode on
// hif_main.json from the folder in VK_BENCH_DIR (default build/bench-data,
// where make bench writes it): 2e5 nodes and 5e4 hyperedges with a weight and
// a string attribute, 1e6 weighted incidences. Both run from memory, so the
// file's reads are not timed. Rates count the document's bytes; median_MB/s
// and median_s are the medians of the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "graph/json_reader.hpp"
#include "text_source.hpp"
#include "vellumkite/hif_decoder.hpp"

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
    r.node_id = LogicalType::Int64;
    r.edge_id = LogicalType::Int64;
    r.nodes.weight = true;
    r.nodes.attributes = {{"name", LogicalType::String}};
    r.hyperedges.weight = true;
    r.hyperedges.attributes = {{"name", LogicalType::String}};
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

// Times `run` (stream -> Result) once per iteration over a fresh stream.
template <typename Run>
void run_timed(benchmark::State& state, Run run) {
  const std::size_t size = bench_text().size();
  if (size == 0) {
    state.SkipWithError("no hif_main.json: run make bench, or set VK_BENCH_DIR");
    return;
  }
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto result = run(ArtifactStream(std::make_unique<TextSource>(bench_text())));
    if (!result.ok()) {
      state.SkipWithError(result.failure().message.c_str());
      return;
    }
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  const double median_seconds = vellumkite::bench::median(seconds);
  state.counters["median_MB/s"] = static_cast<double>(size) / 1e6 / median_seconds;
  state.counters["median_s"] = median_seconds;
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

}  // namespace

int main(int argc, char** argv) { return vellumkite::bench::run_benchmarks(argc, argv); }
