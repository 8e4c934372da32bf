// Shared helpers for the core's tests: streams over literal bytes with
// chosen refill sizes, and typed views of decoded columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream/stream_test_hooks.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/component.hpp"

namespace vellumkite::testing {

// How a stream hands out its bytes: at most `chunk` per source read, into a
// buffer of `buffer` bytes. Small values make records straddle refills.
struct StreamShape {
  std::size_t chunk;
  std::size_t buffer;
};

inline const std::vector<StreamShape>& stream_shapes() {
  static const std::vector<StreamShape> shapes = {{SIZE_MAX, ArtifactStream::kBufferSize},
                                                  {1, ArtifactStream::kBufferSize},
                                                  {3, 5},
                                                  {SIZE_MAX, 2},
                                                  {7, 1},
                                                  {64, 64}};
  return shapes;
}

inline ArtifactStream stream_of(std::string bytes, StreamShape shape = stream_shapes()[0]) {
  return ArtifactStream(make_memory_source(std::move(bytes), shape.chunk), shape.buffer);
}

// Delivers `bytes`, then ends or fails with an I/O error; calls
// `on_destroy` when released, so tests can see that a decoder let go of it.
class ScriptedSource final : public ByteSource {
 public:
  ScriptedSource(std::string bytes, bool fails_at_end, std::function<void()> on_destroy = {})
      : bytes_(std::move(bytes)), fails_at_end_(fails_at_end), on_destroy_(std::move(on_destroy)) {}
  ~ScriptedSource() override {
    if (on_destroy_) on_destroy_();
  }
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    if (bytes_.empty() && fails_at_end_) {
      return Failure::io(IoError{IoErrorKind::kOther, 0, "truncated input"});
    }
    std::size_t n = std::min(capacity, bytes_.size());
    bytes_.copy(reinterpret_cast<char*>(out), n);
    bytes_.erase(0, n);
    return n;
  }

 private:
  std::string bytes_;
  bool fails_at_end_;
  std::function<void()> on_destroy_;
};

inline ArtifactStream failing_stream(std::string bytes, std::function<void()> on_destroy = {}) {
  return ArtifactStream(
      std::make_unique<ScriptedSource>(std::move(bytes), true, std::move(on_destroy)));
}

inline ArtifactStream watched_stream(std::string bytes, std::function<void()> on_destroy) {
  return ArtifactStream(
      std::make_unique<ScriptedSource>(std::move(bytes), false, std::move(on_destroy)));
}

template <typename T>
const T& values_of(const LogicalComponent& column) {
  return std::get<T>(column.values);
}

inline std::vector<std::string> strings_of(const LogicalComponent& column) {
  const StringValues& values = std::get<StringValues>(column.values);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < values.size(); ++i) out.emplace_back(values[i]);
  return out;
}

}  // namespace vellumkite::testing
