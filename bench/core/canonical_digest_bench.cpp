// Cost of the canonical digest per kind of column, in encoded bytes per
// second; compare with sha256_bench to see what the encoding adds to hashing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vellumkite/canonical_encoding.hpp"

namespace {

using vellumkite::LogicalComponent;

// 2,097,152 rows, which is 16 MiB of raw data for the 8-byte types.
constexpr std::size_t kValues = 1 << 21;

// Takes the values by value so that callers can move a large column in. The validity flags must be
// sized before the move, because value_count reads the values.
LogicalComponent column_of(vellumkite::ComponentValues values) {
  LogicalComponent component;
  component.name = "column";
  component.valid.assign(vellumkite::value_count(values), 1);
  // Every 16th value missing, so the validity select is not trivially true.
  for (std::size_t i = 0; i < component.valid.size(); i += 16) component.valid[i] = 0;
  component.values = std::move(values);
  return component;
}

// Encodes once before the loop, only to learn how many bytes a digest covers; that cost is not
// timed.
void digest_components(benchmark::State& state, const std::vector<LogicalComponent>& components) {
  const std::size_t encoded_size = vellumkite::encode_canonical(components, {}).value().size();
  for (auto _ : state) {
    vellumkite::Result<std::string> digest = vellumkite::canonical_digest(components, {});
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(encoded_size));
}

void BM_DigestFloat64(benchmark::State& state) {
  vellumkite::Float64Values values(kValues);
  // Steps of 0.25 are exact in binary. The column starts at -7.0, reaches 0.0 at row 28 and is
  // positive after that.
  for (std::size_t i = 0; i < kValues; ++i) values[i] = static_cast<double>(i) * 0.25 - 7.0;
  digest_components(state, {column_of(std::move(values))});
}

void BM_DigestInt64(benchmark::State& state) {
  vellumkite::Int64Values values(kValues);
  // The largest value is 2097151 * 977 = 2,048,916,527, so the product cannot overflow.
  for (std::size_t i = 0; i < kValues; ++i) values[i] = static_cast<std::int64_t>(i * 977);
  digest_components(state, {column_of(std::move(values))});
}

void BM_DigestShortStrings(benchmark::State& state) {
  vellumkite::StringValues values;
  // Texts run from "0" to "65011681", one to eight characters each.
  for (std::size_t i = 0; i < kValues; ++i) values.push_back(std::to_string(i * 31));
  digest_components(state, {column_of(std::move(values))});
}

void BM_DigestBool(benchmark::State& state) {
  vellumkite::BoolValues values(kValues);
  // A period of 3 does not line up with the missing rows' period of 16, so both true and false
  // values get masked: row 0 is true, row 16 false.
  for (std::size_t i = 0; i < kValues; ++i) values[i] = (i % 3) == 0;
  digest_components(state, {column_of(std::move(values))});
}

BENCHMARK(BM_DigestFloat64);
BENCHMARK(BM_DigestInt64);
BENCHMARK(BM_DigestShortStrings);
BENCHMARK(BM_DigestBool);

}  // namespace

BENCHMARK_MAIN();
