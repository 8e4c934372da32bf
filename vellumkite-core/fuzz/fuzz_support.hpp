// Shared pieces of the fuzz targets: reading choices from the front of an
// input, the invariant check that stops a run, artifacts in memory files,
// stream shapes, counted interrupt polls, and the checks every decoder's
// result must pass whatever the input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stream/stream_test_hooks.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/canonical_encoding.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/failure.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::fuzz {

// A broken invariant must stop the run with the input saved, which libFuzzer
// does on abort; the text says which invariant it was.
[[noreturn]] inline void invariant_broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#define FUZZ_REQUIRE(condition, what)                                                 \
  do {                                                                                \
    if (!(condition)) ::vellumkite::fuzz::invariant_broken(what, __FILE__, __LINE__); \
  } while (false)

// Takes choices from the front of the input, so that a corpus file reads as
// a few bytes of settings followed by the artifact itself. An exhausted
// input answers zeros.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : data_(reinterpret_cast<const char*>(data)), size_(size) {}

  std::uint8_t byte() {
    return position_ < size_ ? static_cast<std::uint8_t>(data_[position_++]) : 0;
  }
  bool flag() { return (byte() & 1) != 0; }
  // A value in [0, bound), bound at most 256.
  unsigned below(unsigned bound) { return bound == 0 ? 0 : byte() % bound; }
  std::uint16_t u16() {
    const std::uint16_t high = byte();
    return static_cast<std::uint16_t>(high << 8 | byte());
  }
  std::string_view take(std::size_t n) {
    n = std::min(n, size_ - position_);
    std::string_view piece(data_ + position_, n);
    position_ += n;
    return piece;
  }
  // The bytes up to the next `delimiter`, which is consumed; the rest when
  // there is none.
  std::string_view take_until(char delimiter) {
    const std::string_view rest(data_ + position_, size_ - position_);
    const std::size_t found = rest.find(delimiter);
    const std::size_t n = found == std::string_view::npos ? rest.size() : found;
    position_ += found == std::string_view::npos ? n : n + 1;
    return rest.substr(0, n);
  }
  std::string_view rest() { return take(size_ - position_); }
  bool empty() const { return position_ == size_; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// A small deterministic generator for slice sizes, seeded from the input, so
// that read patterns vary without spending many input bytes.
class SliceSizes {
 public:
  explicit SliceSizes(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // A size in [1, most], small sizes more often than large ones.
  std::size_t next(std::size_t most) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    const std::size_t scale = std::size_t{1} << (state_ % 15);
    return 1 + (state_ >> 4) % std::min(most, scale);
  }

 private:
  std::uint32_t state_;
};

// An artifact on a memory file, so that open_artifact reads it through the
// file path it takes in production, with nothing left on disk afterwards.
class MemoryArtifact {
 public:
  explicit MemoryArtifact(std::string_view bytes) : fd_(memfd_create("vellumkite-fuzz", 0)) {
    FUZZ_REQUIRE(fd_ >= 0, "memfd_create works");
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
      FUZZ_REQUIRE(n > 0, "the memory file takes the artifact");
      written += static_cast<std::size_t>(n);
    }
  }
  MemoryArtifact(const MemoryArtifact&) = delete;
  MemoryArtifact& operator=(const MemoryArtifact&) = delete;
  ~MemoryArtifact() { ::close(fd_); }

  // Opening this path gives a descriptor of its own, at offset 0.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// How a memory stream hands out its bytes (as in the core's tests): small
// pieces and buffers make records and tokens straddle refills.
struct StreamShape {
  std::size_t chunk;
  std::size_t buffer;
};

inline constexpr StreamShape kStreamShapes[] = {{SIZE_MAX, ArtifactStream::kBufferSize},
                                                {1, ArtifactStream::kBufferSize},
                                                {3, 5},
                                                {SIZE_MAX, 2},
                                                {7, 1},
                                                {64, 64},
                                                {SIZE_MAX, 17}};

inline ArtifactStream stream_of(std::string_view bytes, StreamShape shape = kStreamShapes[0]) {
  return ArtifactStream(make_memory_source(std::string(bytes), shape.chunk), shape.buffer);
}

// Another shape than the whole-buffer one, picked by the input.
inline StreamShape other_shape(FuzzInput& input) {
  constexpr std::size_t kCount = sizeof kStreamShapes / sizeof kStreamShapes[0];
  return kStreamShapes[1 + input.below(kCount - 1)];
}

// Everything a stream delivered, read in pieces of varied size, and the
// failure it ended with, if any.
struct StreamRead {
  std::string data;
  std::optional<Failure> failure;
};

inline StreamRead read_whole(ArtifactStream& stream, SliceSizes& sizes) {
  StreamRead read;
  std::vector<std::uint8_t> piece(65536);
  for (;;) {
    const std::size_t wanted = sizes.next(piece.size());
    Result<std::size_t> got = read_stream(stream, piece.data(), wanted);
    if (!got.ok()) {
      read.failure = got.failure();
      Result<std::size_t> again = read_stream(stream, piece.data(), wanted);
      FUZZ_REQUIRE(!again.ok() && again.failure().message == got.failure().message,
                   "a failed stream keeps failing with the same error");
      return read;
    }
    FUZZ_REQUIRE(*got <= wanted, "a read stays within its buffer");
    if (*got == 0) return read;
    read.data.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
}

// An interrupt poll that counts its calls and reports an interrupt at call
// `fail_at` (1-based); 0 never interrupts.
class CountingPoll {
 public:
  explicit CountingPoll(std::uint64_t fail_at = 0) : fail_at_(fail_at) {}
  InterruptPoll callback() {
    return [this]() -> Status {
      ++calls_;
      if (calls_ == fail_at_) return Failure::interrupted();
      return Status();
    };
  }
  std::uint64_t calls() const { return calls_; }

 private:
  std::uint64_t fail_at_;
  std::uint64_t calls_ = 0;
};

inline bool category_in(FailureCategory category, std::initializer_list<FailureCategory> allowed) {
  for (FailureCategory c : allowed) {
    if (c == category) return true;
  }
  return false;
}

// What every failure owes its caller: a message, a category the entry point
// documents, and an I/O error exactly for category kIo, showing its text.
inline void check_failure(const Failure& failure, std::initializer_list<FailureCategory> allowed) {
  FUZZ_REQUIRE(!failure.message.empty(), "a failure has a message");
  FUZZ_REQUIRE(category_in(failure.category, allowed), "the failure's category is documented");
  FUZZ_REQUIRE(failure.io_error.has_value() == (failure.category == FailureCategory::kIo),
               "an I/O error is present exactly for category Io");
  if (failure.io_error) {
    FUZZ_REQUIRE(failure.io_error->text == failure.message, "an I/O failure shows its error");
  }
}

inline bool message_in(std::string_view message, std::initializer_list<std::string_view> known) {
  for (std::string_view text : known) {
    if (message == text) return true;
  }
  return false;
}

inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// One of a and b is the start of the other: two decoders of the same data
// may stop at different points before a fault, but never disagree on a byte.
inline bool one_prefixes_the_other(std::string_view a, std::string_view b) {
  return a.size() <= b.size() ? b.substr(0, a.size()) == a : a.substr(0, b.size()) == b;
}

inline bool same_bits(double a, double b) {
  std::uint64_t x;
  std::uint64_t y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x == y;
}

// Equality of components down to the bits of each double.
inline bool same_component(const LogicalComponent& a, const LogicalComponent& b) {
  if (a.name != b.name || a.kind != b.kind || a.rows != b.rows || a.columns != b.columns ||
      a.row_offsets != b.row_offsets || a.column_indices != b.column_indices ||
      a.valid != b.valid || a.values.index() != b.values.index()) {
    return false;
  }
  if (const auto* x = std::get_if<Float64Values>(&a.values)) {
    const auto& y = std::get<Float64Values>(b.values);
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i) {
      if (!same_bits((*x)[i], y[i])) return false;
    }
    return true;
  }
  return a.values == b.values;
}

inline bool same_components(const std::vector<LogicalComponent>& a,
                            const std::vector<LogicalComponent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_component(a[i], b[i])) return false;
  }
  return true;
}

// Two runs over the same bytes must agree: the same components, or the same
// failure.
inline void require_same_outcome(const Result<std::vector<LogicalComponent>>& a,
                                 const Result<std::vector<LogicalComponent>>& b, const char* what) {
  FUZZ_REQUIRE(a.ok() == b.ok(), what);
  if (a.ok()) {
    FUZZ_REQUIRE(same_components(a.value(), b.value()), what);
  } else {
    FUZZ_REQUIRE(a.failure().message == b.failure().message, what);
    FUZZ_REQUIRE(a.failure().category == b.failure().category, what);
  }
}

inline bool is_placeholder(const ComponentValues& values, std::size_t i) {
  switch (static_cast<LogicalType>(values.index())) {
    case LogicalType::kFloat64: return same_bits(std::get<Float64Values>(values)[i], 0.0);
    case LogicalType::kInt64: return std::get<Int64Values>(values)[i] == 0;
    case LogicalType::kString: return std::get<StringValues>(values)[i].empty();
    case LogicalType::kBool: return std::get<BoolValues>(values)[i] == 0;
  }
  return false;
}

// A decoded vector: `rows` values with one 0/1 flag each, the type's
// placeholder under every 0, no non-finite float and bools 0 or 1.
inline void check_vector(const LogicalComponent& column, std::size_t rows) {
  FUZZ_REQUIRE(column.kind == ComponentKind::kVector, "a decoded column is a vector");
  FUZZ_REQUIRE(value_count(column.values) == rows, "every column has a value per row");
  FUZZ_REQUIRE(column.valid.size() == rows, "every column has a flag per row");
  for (std::size_t i = 0; i < rows; ++i) {
    FUZZ_REQUIRE(column.valid[i] <= 1, "validity flags are 0 or 1");
    if (column.valid[i] == 0) {
      FUZZ_REQUIRE(is_placeholder(column.values, i), "a missing entry holds the placeholder");
    }
  }
  if (const auto* numbers = std::get_if<Float64Values>(&column.values)) {
    for (double number : *numbers) FUZZ_REQUIRE(std::isfinite(number), "decoded floats are finite");
  }
  if (const auto* flags = std::get_if<BoolValues>(&column.values)) {
    for (std::uint8_t value : *flags) FUZZ_REQUIRE(value <= 1, "decoded bools are 0 or 1");
  }
}

// Whatever a decoder returns is well formed, so the encoder takes it, and
// the digest is the hash of those very bytes.
inline void check_encodable(const std::vector<LogicalComponent>& components) {
  Result<std::vector<std::uint8_t>> bytes = encode_canonical(components, InterruptPoll());
  FUZZ_REQUIRE(bytes.ok(), "decoded components encode");
  Result<std::string> digest = canonical_digest(components, InterruptPoll());
  FUZZ_REQUIRE(digest.ok() && digest->size() == 64, "decoded components have a digest");
}

}  // namespace vellumkite::fuzz
