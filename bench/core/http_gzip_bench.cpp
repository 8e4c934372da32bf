// The strict inflation of whole gzip bodies held in memory, as vk_http_gzip
// receives them: csv_main.csv.gz from the folder in VK_BENCH_DIR (default
// build/bench-data), and csv_main.csv wrapped in stored blocks, where the
// cost is the copying and the checksum rather than the decoding. Each
// iteration is followed by `gzip -dc` of the same body, so that both see the
// same machine; rates count inflated bytes and vs_gzip_dc is the ratio of the
// two medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "gzip/raw_inflater.hpp"
#include "vellumkite/http_gzip.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string bench_path(const char* name) {
  const char* dir = std::getenv("VK_BENCH_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "build/bench-data") + "/" + name;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

void append_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One gzip member of stored blocks holding `payload`, as `gzip` never
// writes it but a server may send it.
std::vector<std::uint8_t> stored_member(const std::vector<std::uint8_t>& payload) {
  constexpr std::size_t kMaxStored = 65535;
  std::vector<std::uint8_t> member = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  member.reserve(payload.size() + payload.size() / kMaxStored * 5 + 32);
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(kMaxStored, payload.size() - offset);
    const bool last = offset + length == payload.size();
    member.push_back(last ? 1 : 0);
    member.push_back(static_cast<std::uint8_t>(length));
    member.push_back(static_cast<std::uint8_t>(length >> 8));
    member.push_back(static_cast<std::uint8_t>(~length));
    member.push_back(static_cast<std::uint8_t>(~length >> 8));
    member.insert(member.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset),
                  payload.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < payload.size());
  append_le32(member, vellumkite::gzip_crc32(0, payload.data(), payload.size()));
  append_le32(member, static_cast<std::uint32_t>(payload.size()));
  return member;
}

using vellumkite::bench::median;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A body in memory and a file holding the same bytes for `gzip -dc`.
struct Body {
  std::vector<std::uint8_t> bytes;
  std::string path;
};

// What vk_http_gzip allocates, with fresh memory in place of R's: a buffer
// sized by the trailer, and a second one only when the body outgrows it.
// The caller frees them after the clock stops, as R does at a later
// collection rather than within the call.
struct RoutineOutput {
  std::unique_ptr<std::uint8_t[]> sized;
  std::unique_ptr<std::uint8_t[]> exact;
  std::size_t size = 0;
};

vellumkite::Status inflate_as_the_routine_does(const Body& body, RoutineOutput& out) {
  const std::size_t hint = vellumkite::http_gzip_size_hint(body.bytes.data(), body.bytes.size());
  out.sized.reset(new std::uint8_t[hint]);
  vellumkite::InflatedBody inflated(out.sized.get(), hint);
  VK_TRY(vellumkite::inflate_http_gzip_body(body.bytes.data(), body.bytes.size(), inflated));
  out.size = inflated.size();
  if (out.size != hint) {
    out.exact.reset(new std::uint8_t[out.size]);
    inflated.copy_to(out.exact.get());
  }
  return vellumkite::Status();
}

void inflate_alternating(benchmark::State& state, const Body& body) {
  if (body.bytes.empty()) {
    state.SkipWithError(("cannot read " + body.path).c_str());
    return;
  }
  const std::string command = "gzip -dc '" + body.path + "' > /dev/null";
  std::vector<double> ours;
  std::vector<double> gzip_dc;
  std::size_t inflated_size = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    RoutineOutput output;
    const vellumkite::Status status = inflate_as_the_routine_does(body, output);
    ours.push_back(seconds_since(start));
    if (!status.ok()) {
      state.SkipWithError(status.failure().message.c_str());
      return;
    }
    inflated_size = output.size;
    state.PauseTiming();
    benchmark::DoNotOptimize(output.sized.get());
    output = RoutineOutput();
    const Clock::time_point command_start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    gzip_dc.push_back(seconds_since(command_start));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(inflated_size));
  state.counters["median_MB/s"] = static_cast<double>(inflated_size) / 1e6 / median(ours);
  state.counters["gzip_dc_ms"] = median(gzip_dc) * 1e3;
  state.counters["vs_gzip_dc"] = median(ours) / median(gzip_dc);
}

void BM_HttpGzipCsv(benchmark::State& state) {
  static const Body body{read_file(bench_path("csv_main.csv.gz")), bench_path("csv_main.csv.gz")};
  inflate_alternating(state, body);
}

// The stored body is written to a temporary file, removed at exit, so that
// the data folder (possibly shared with other builds) stays as it is.
class StoredBody {
 public:
  StoredBody() {
    char name[] = "/tmp/vk-http-gzip-stored-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    close(fd);
    body_.path = name;
    const std::vector<std::uint8_t> payload = read_file(bench_path("csv_main.csv"));
    if (payload.empty()) return;
    body_.bytes = stored_member(payload);
    if (!write_file(body_.path, body_.bytes)) body_.bytes.clear();
  }
  StoredBody(const StoredBody&) = delete;
  StoredBody& operator=(const StoredBody&) = delete;
  ~StoredBody() {
    if (!body_.path.empty()) std::remove(body_.path.c_str());
  }
  const Body& body() const { return body_; }

 private:
  Body body_;
};

void BM_HttpGzipStored(benchmark::State& state) {
  static const StoredBody stored;
  inflate_alternating(state, stored.body());
}

BENCHMARK(BM_HttpGzipCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HttpGzipStored)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return vellumkite::bench::run_benchmarks(argc, argv); }
