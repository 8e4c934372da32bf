// SHA-256 throughput per engine, fed in the 64 KiB pieces the canonical
// encoder hands over.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "canonical/sha256.hpp"

namespace {

// Times one SHA-256 engine on messages of state.range(0) bytes, fed piece by piece from a constant
// buffer, with one finish() per iteration.
void hash_buffers(benchmark::State& state, vellumkite::Sha256Engine engine) {
  // The object reports the engine it really uses; a mismatch skips the run, so another engine's
  // speed never appears under this name.
  if (vellumkite::Sha256(engine).engine() != engine) {
    state.SkipWithError("this CPU lacks the engine");
    return;
  }
  const std::vector<std::uint8_t> buffer(65536, 0x5a);
  // An argument of 1 << 24 gives 16777216 / 65536 = 256 updates per message, 1 << 16 gives one.
  const std::size_t buffers_per_message = static_cast<std::size_t>(state.range(0)) / buffer.size();
  vellumkite::Sha256 hash(engine);
  for (auto _ : state) {
    for (std::size_t i = 0; i < buffers_per_message; ++i) hash.update(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(hash.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(buffers_per_message * buffer.size()));
}

void BM_Sha256Portable(benchmark::State& state) {
  hash_buffers(state, vellumkite::Sha256Engine::kPortable);
}
void BM_Sha256ShaExtensions(benchmark::State& state) {
  hash_buffers(state, vellumkite::Sha256Engine::kShaExtensions);
}

BENCHMARK(BM_Sha256Portable)->Arg(1 << 16)->Arg(1 << 24);
BENCHMARK(BM_Sha256ShaExtensions)->Arg(1 << 16)->Arg(1 << 24);

}  // namespace

BENCHMARK_MAIN();
