// The canonical encoder on components built from the input: vectors and
// dense matrices of each type, sparse matrices, and the malformed shapes it
// must refuse (values and flags that disagree, dimensions that overflow or
// miss, broken compressed rows, stored zeros and infinities, repeated
// names). A plain encoder written from the record layout must give the same
// bytes or the same failure; the digest is the SHA-256 of those bytes by
// both engines, and an interrupt at any poll ends either entry point.
//
// Input: a byte with the component count (at most four), then per
// component a header byte (kind, type, name) and the bytes its values,
// flags and shape are drawn from.
#include <limits>
#include <string>
#include <vector>

#include "canonical/sha256.hpp"
#include "fuzz_support.hpp"

namespace vellumkite::fuzz {
namespace {

using Components = std::vector<LogicalComponent>;
using Bytes = std::vector<std::uint8_t>;

// The first byte drawn ends up most significant: a 1 followed by seven zero bytes gives 2^56.
std::uint64_t draw_u64(FuzzInput& input) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | input.byte();
  return value;
}

double draw_double(FuzzInput& input) {
  // A few exact classes often, raw bits otherwise: NaNs of every payload,
  // both zeros, infinities and subnormals come up either way.
  static constexpr double kSpecial[] = {0.0,
                                        -0.0,
                                        1.0,
                                        -2.5,
                                        1e-310,
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
  const std::uint8_t choice = input.byte();
  // Choices 0 to 191 give each special value 24 times over, and the other 64 take raw bits. Choice
  // 9 gives 9 % 8 = 1, the negative zero.
  if (choice < 0xC0) return kSpecial[choice % 8];
  const std::uint64_t bits = draw_u64(input);
  double value;
  // Copying the bytes keeps every bit, a NaN's payload included, without the aliasing trouble of a
  // pointer cast.
  std::memcpy(&value, &bits, 8);
  return value;
}

// The number of values: small mostly, sometimes enough to pass the
// encoder's 64 KiB buffer at an offset the input picks.
std::size_t draw_count(FuzzInput& input) {
  // Choices below 240 give 0 to 23 values, the other 16 give 8190 to 8445. At eight bytes each,
  // 8192 numbers fill 64 KiB alone, so the bytes written before them decide where the buffer's
  // edge falls.
  const std::uint8_t choice = input.byte();
  if (choice < 0xF0) return choice % 24;
  return 8190 + input.byte();
}

// Appends values of the type that `values` already holds, so the caller must choose the
// alternative first.
void fill_values(FuzzInput& input, ComponentValues& values, std::size_t count) {
  // Past the first few, values repeat, so that long components cost no more
  // input than short ones.
  constexpr std::size_t kDrawn = 24;
  // This relies on the variant listing its alternatives in the order of LogicalType's numbers;
  // otherwise the std::get below would throw.
  switch (static_cast<LogicalType>(values.index())) {
    case LogicalType::kFloat64: {
      auto& numbers = std::get<Float64Values>(values);
      for (std::size_t i = 0; i < count; ++i) {
        // Element 24 repeats element 0, element 25 repeats element 1. The conditional yields a
        // copy, so the push may reallocate the vector.
        numbers.push_back(i < kDrawn ? draw_double(input) : numbers[i % kDrawn]);
      }
      break;
    }
    case LogicalType::kInt64: {
      auto& numbers = std::get<Int64Values>(values);
      for (std::size_t i = 0; i < count; ++i) {
        numbers.push_back(i < kDrawn ? static_cast<std::int64_t>(draw_u64(input))
                                     : numbers[i % kDrawn]);
      }
      break;
    }
    case LogicalType::kString: {
      auto& texts = std::get<StringValues>(values);
      const std::uint8_t long_string = input.byte();
      for (std::size_t i = 0; i < count; ++i) {
        // One long string of 65530 to 65785 bytes comes close to 64 KiB or passes it by itself, so
        // a single value can straddle the buffer's edge.
        if (i == 0 && long_string >= 0xF8) {
          texts.push_back(std::string(65530 + input.byte(), 'x'));
        } else {
          texts.push_back(input.take(input.below(6)));
        }
      }
      break;
    }
    case LogicalType::kBool: {
      auto& flags = std::get<BoolValues>(values);
      // Any byte: a stray 2 must encode as true.
      for (std::size_t i = 0; i < count; ++i) {
        flags.push_back(i < kDrawn ? input.byte() % 4 : flags[i % kDrawn]);
      }
      break;
    }
  }
}

void fill_flags(FuzzInput& input, ValidityFlags& valid, std::size_t count) {
  const std::uint8_t shape = input.byte();
  // Sixteen shapes change the count: with 5 values, 0xF1 gives 6 flags and 0xF0 gives 4. A count
  // of 0 is not lowered, since the unsigned number would wrap to its maximum.
  if (shape >= 0xF0) count += shape % 2 ? 1 : count == 0 ? 0 : -1;  // disagreeing count
  // Flags are 0, 1 or 2, and 2 must count as valid just as 1 does.
  for (std::size_t i = 0; i < count; ++i)
    valid.push_back(i < 24 ? input.byte() % 3 : valid[i % 24]);
}

// Builds a compressed-row matrix of at most five rows and eight columns, then may break it in one
// way picked by three bits of `shape`. Column indices are not held below `columns`, so an index
// out of range can also come up without such a break.
void fill_sparse(FuzzInput& input, LogicalComponent& matrix) {
  matrix.rows = input.below(6);
  matrix.columns = input.below(9);
  const std::uint8_t shape = input.byte();
  // Int64 values are not allowed in a sparse matrix, so bit 0 tests the refusal by type.
  if (shape & 1) matrix.values = Int64Values();
  std::vector<std::size_t> per_row(matrix.rows);
  std::size_t stored = 0;
  // Stores the row's count and adds it to the total in one step: counts 2, 0 and 3 leave `stored`
  // at 5.
  for (std::size_t& count : per_row) stored += count = input.below(4);
  matrix.row_offsets.push_back(0);
  std::uint64_t column = 0;
  for (std::size_t row = 0; row < matrix.rows; ++row) {
    // A row starts at 0 to 2 and then steps by 1 or 2, as in 2, 3, 5. With bit 1 of `shape` set
    // the step may also be 0, which repeats an index.
    for (std::size_t k = 0; k < per_row[row]; ++k) {
      // Increasing within the row unless the input breaks the order.
      column =
          k == 0 ? input.below(3) : column + ((shape & 2) ? input.below(3) : 1 + input.below(2));
      matrix.column_indices.push_back(column);
    }
    // Row r's entries lie between offsets r and r + 1, so counts 2, 0 and 3 give the offsets 0, 2,
    // 2, 5.
    matrix.row_offsets.push_back(matrix.row_offsets.back() + per_row[row]);
  }
  // The draw includes zeros and infinities, which must be refused as stored values.
  fill_values(input, matrix.values, stored);
  // Breaks of the compressed-row structure.
  switch ((shape >> 2) & 7) {
    case 1:
      if (!matrix.row_offsets.empty()) matrix.row_offsets.pop_back();
      break;
    // The last offset now claims one value more than is stored.
    case 2: matrix.row_offsets.back() += 1; break;
    case 3:
      // Puts the offsets out of order if the two differ. With two rows both indices are 1 and
      // nothing changes.
      if (matrix.rows > 1) std::swap(matrix.row_offsets[1], matrix.row_offsets[matrix.rows - 1]);
      break;
    case 4: matrix.column_indices.push_back(0); break;
    // A sparse matrix carries no validity flags, so a single one is malformed.
    case 5: matrix.valid.push_back(1); break;
    // At this row count rows + 1 wraps to 0, which a length check written as that sum would have
    // to survive.
    case 6: matrix.rows = std::numeric_limits<std::uint64_t>::max(); break;
    case 7: matrix.row_offsets.front() = 1; break;
    default: break;
  }
}

Components draw_components(FuzzInput& input) {
  // "a" stands at 0 and at 5 and one name is empty, so both kinds of bad name come up. The
  // accented letter takes two bytes, which makes that name 12 bytes long.
  static const char* const kNames[] = {"a", "b", "c", "long name \xc3\xa9", "", "a", "d", "e"};
  Components components;
  const unsigned count = input.below(5);
  for (unsigned i = 0; i < count; ++i) {
    // Bits 0 and 1 pick the type, bits 2 and 3 the kind, bits 4 to 6 the name; bit 7 matters to
    // vectors alone. 0x15 is type number 1, a dense matrix, named "b".
    const std::uint8_t header = input.byte();
    LogicalComponent component;
    component.name = kNames[(header >> 4) & 7];
    component.values = make_component_values(static_cast<LogicalType>(header & 3));
    switch ((header >> 2) & 3) {
      case 0:
      case 3: {
        component.kind = ComponentKind::kVector;
        const std::size_t values = draw_count(input);
        fill_values(input, component.values, values);
        fill_flags(input, component.valid, values);
        // Shape fields a vector must ignore.
        if (header & 0x80) {
          component.rows = 7;
          component.row_offsets = {1, 2};
        }
        break;
      }
      case 1: {
        component.kind = ComponentKind::kDenseMatrix;
        const std::size_t values = draw_count(input);
        const std::uint8_t shape = input.byte();
        if (shape >= 0xF8) {
          // The true product is 2^64 or, for an odd count, 2^64 + 2^32. In 64 bits these wrap to 0
          // and 2^32, so a wrapped product would match a matrix without values.
          component.rows = std::uint64_t{1} << 32;  // overflows with the columns
          component.columns = std::uint64_t{1} << 32 | (values & 1);
        } else {
          // Below 0xE0 the columns are rounded down and the values cut to fit: 23 values over 5
          // rows become 4 columns and 20 values. From 0xE0 there is one column more and all 23
          // values stay, so 25 cells disagree with 23.
          component.rows = 1 + shape % 8;
          component.columns = values / component.rows + (shape >= 0xE0 ? 1 : 0);
        }
        fill_values(input, component.values,
                    shape >= 0xE0 ? values : component.rows * component.columns);
        // Counts the values really appended, since rounding may have left fewer than were drawn.
        fill_flags(input, component.valid, value_count(component.values));
        break;
      }
      case 2:
        component.kind = ComponentKind::kSparseMatrix;
        // Replaces the type the header chose; fill_sparse decides by itself whether to switch to
        // int64.
        component.values = Float64Values();
        fill_sparse(input, component);
        break;
    }
    components.push_back(std::move(component));
  }
  return components;
}

// The encoding as the record layout gives it, written out plainly.
class PlainEncoder {
 public:
  // All names are checked before any record, so a bad name in the last component wins over a
  // malformed first one. Success moves the buffer out, so every encoding needs a fresh encoder.
  Result<Bytes> encode(const Components& components) {
    for (std::size_t i = 0; i < components.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (components[i].name.empty() || components[i].name == components[j].name) {
          return names_failure();
        }
      }
      // The inner loop does not run for the first component, so a lone empty name is caught only
      // here.
      if (components[i].name.empty()) return names_failure();
    }
    put("VKCF");
    put_le(1, 2);
    put_le(components.size(), 4);
    for (const LogicalComponent& component : components) VK_TRY(record(component));
    return std::move(out_);
  }

 private:
  static Failure names_failure() {
    return Failure::integrity("component names must be nonempty and unique");
  }
  void put(std::string_view bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  // Least significant byte first: put_le(258, 4) appends 2, 1, 0, 0. Higher bytes are dropped, so
  // the value must fit in `size` bytes.
  void put_le(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // The first cell takes the lowest bit and the last byte is padded with zeros: true, false, true
  // gives 5, and nine cells take two bytes.
  void put_bitmap(const std::vector<bool>& bits) {
    for (std::size_t i = 0; i < bits.size(); i += 8) {
      std::uint8_t byte = 0;
      for (std::size_t k = i; k < bits.size() && k < i + 8; ++k) byte |= bits[k] << (k - i);
      out_.push_back(byte);
    }
  }
  static std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
  }
  // All NaNs share one bit pattern, and -0.0, which compares equal to 0.0, is written as plain
  // zero.
  static std::uint64_t canonical_bits(double value) {
    if (std::isnan(value)) return 0x7ff8000000000000ULL;
    return value == 0.0 ? 0 : bits_of(value);
  }

  Status cells(const LogicalComponent& component) {
    const std::size_t count = value_count(component.values);
    if (component.valid.size() != count) {
      return Failure::integrity("component values and validity disagree");
    }
    std::vector<bool> valid;
    for (std::uint8_t flag : component.valid) valid.push_back(flag != 0);
    put_bitmap(valid);
    if (const auto* numbers = std::get_if<Float64Values>(&component.values)) {
      for (std::size_t i = 0; i < count; ++i) {
        // An infinity is refused only in a valid cell. An invalid cell is written as eight zero
        // bytes whatever it holds, so its hidden value cannot alter the encoding.
        if (valid[i] && std::isinf((*numbers)[i])) {
          return Failure::integrity("canonical float64 value is infinite");
        }
        put_le(valid[i] ? canonical_bits((*numbers)[i]) : 0, 8);
      }
    } else if (const auto* numbers = std::get_if<Int64Values>(&component.values)) {
      for (std::size_t i = 0; i < count; ++i) {
        put_le(valid[i] ? static_cast<std::uint64_t>((*numbers)[i]) : 0, 8);
      }
    } else if (const auto* texts = std::get_if<StringValues>(&component.values)) {
      for (std::size_t i = 0; i < count; ++i) {
        // An invalid text is written like an empty one, with length 0; the bitmap before it tells
        // the two apart.
        const std::string_view text = valid[i] ? (*texts)[i] : std::string_view();
        put_le(text.size(), 8);
        put(text);
      }
    } else {
      const auto& flags = std::get<BoolValues>(component.values);
      std::vector<bool> set;
      // Booleans form a second bitmap of the same length, where an invalid cell is 0 and any
      // nonzero valid one is 1.
      for (std::size_t i = 0; i < count; ++i) set.push_back(valid[i] && flags[i] != 0);
      put_bitmap(set);
    }
    return Status();
  }

  static Status sparse_check(const LogicalComponent& matrix) {
    const auto* values = std::get_if<Float64Values>(&matrix.values);
    if (values == nullptr) return Failure::integrity("sparse matrices must contain float64");
    const Failure invalid = Failure::integrity("invalid canonical sparse matrix");
    const IndexValues& offsets = matrix.row_offsets;
    // The emptiness test must come before the subtraction, which would wrap, and before front()
    // and back(). Subtracting from the size also spares adding 1 to `rows`, which may be the
    // largest number there is.
    if (!matrix.valid.empty() || offsets.size() == 0 || offsets.size() - 1 != matrix.rows ||
        matrix.column_indices.size() != values->size() || offsets.front() != 0 ||
        offsets.back() != values->size()) {
      return invalid;
    }
    // The first offset is 0 and the last is the value count, so offsets that never fall stay
    // within the list. The last loop needs this to index by them.
    for (std::size_t row = 0; row + 1 < offsets.size(); ++row) {
      if (offsets[row + 1] < offsets[row]) return invalid;
    }
    for (std::uint64_t column : matrix.column_indices) {
      if (column >= matrix.columns) return invalid;
    }
    for (double value : *values) {
      // Zeros of both signs are refused, but a NaN passes.
      if (value == 0.0 || std::isinf(value)) return invalid;
    }
    for (std::size_t row = 0; row + 1 < offsets.size(); ++row) {
      // Starting at a row's second entry skips rows of none or one. The first index of a row is
      // not compared with the row before, so it may be lower.
      for (std::uint64_t k = offsets[row] + 1; k < offsets[row + 1]; ++k) {
        if (matrix.column_indices[k] <= matrix.column_indices[k - 1]) {
          return Failure::integrity("sparse indices must increase within rows");
        }
      }
    }
    return Status();
  }

  Status record(const LogicalComponent& component) {
    put_le(component.name.size(), 4);
    put(component.name);
    const auto type = static_cast<std::uint8_t>(1 + component.values.index());
    switch (component.kind) {
      case ComponentKind::kVector:
        // The last byte is 1 here and 2 for both matrix kinds, matching the one or two sizes that
        // give the shape. A vector's own shape fields are not looked at.
        out_.insert(out_.end(), {1, type, 1});
        put_le(value_count(component.values), 8);
        return cells(component);
      case ComponentKind::kDenseMatrix: {
        // 128 bits hold the product of any two 64-bit sizes, so it cannot wrap into a match.
        const unsigned __int128 cells_wanted =
            static_cast<unsigned __int128>(component.rows) * component.columns;
        if (cells_wanted != value_count(component.values)) {
          return Failure::integrity("dense dimensions and values disagree");
        }
        out_.insert(out_.end(), {3, type, 2});
        put_le(component.rows, 8);
        put_le(component.columns, 8);
        return cells(component);
      }
      case ComponentKind::kSparseMatrix: {
        // The check also proves that the values are float64, which std::get below depends on.
        VK_TRY(sparse_check(component));
        out_.insert(out_.end(), {2, type, 2});
        put_le(component.rows, 8);
        put_le(component.columns, 8);
        const auto& values = std::get<Float64Values>(component.values);
        put_le(values.size(), 8);
        for (std::uint64_t offset : component.row_offsets) put_le(offset, 8);
        for (std::uint64_t column : component.column_indices) put_le(column, 8);
        for (double value : values) put_le(canonical_bits(value), 8);
        return Status();
      }
    }
    return Status();
  }

  Bytes out_;
};

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  fuzz::FuzzInput input(data, size);
  const fuzz::Components components = fuzz::draw_components(input);

  fuzz::CountingPoll counter;
  const Result<fuzz::Bytes> encoded = encode_canonical(components, counter.callback());
  const Result<fuzz::Bytes> expected = fuzz::PlainEncoder().encode(components);
  // This comes first because the lines below read a failure, or a value, from both results.
  FUZZ_REQUIRE(encoded.ok() == expected.ok(), "the encoder refuses exactly the malformed");
  const Result<std::string> digest = canonical_digest(components, InterruptPoll());
  FUZZ_REQUIRE(digest.ok() == encoded.ok(), "the digest refuses what the encoding refuses");
  if (!encoded.ok()) {
    fuzz::check_failure(encoded.failure(), {FailureCategory::kDecodedIntegrity});
    FUZZ_REQUIRE(encoded.failure().message == expected.failure().message,
                 "the first malformation found is the one the layout order gives");
    FUZZ_REQUIRE(digest.failure().message == encoded.failure().message,
                 "the digest fails as the encoding does");
    return 0;
  }
  FUZZ_REQUIRE(encoded.value() == expected.value(), "the encoding is the record layout");
  const std::string_view bytes(reinterpret_cast<const char*>(encoded->data()), encoded->size());
  FUZZ_REQUIRE(digest.value() == sha256_hex(bytes, Sha256Engine::kPortable),
               "the digest is the SHA-256 of the encoding");
  FUZZ_REQUIRE(digest.value() == sha256_hex(bytes, fastest_sha256_engine()),
               "both SHA-256 engines agree");

  // Polls: one at entry, one per full 64 KiB buffer and one at the end, and
  // the sparse check's; an interrupt at any of them ends the call.
  FUZZ_REQUIRE(counter.calls() >= 2, "the encoder polls at entry and at the end");
  // The remainder is below the number of polls, so adding 1 always names a poll that took place:
  // byte 7 with 3 polls gives 1 + 1 = 2. The check above keeps the divisor from being zero.
  const std::uint64_t fail_at = 1 + input.byte() % counter.calls();
  fuzz::CountingPoll interrupting(fail_at);
  const Result<fuzz::Bytes> interrupted = encode_canonical(components, interrupting.callback());
  FUZZ_REQUIRE(!interrupted.ok() && interrupted.failure().category == FailureCategory::kInterrupted,
               "an interrupt at any poll ends the encoding");
  // Uses the poll number counted on the encoder, so the digest has to poll at least that often for
  // the interrupt to reach it.
  fuzz::CountingPoll interrupting_digest(fail_at);
  const Result<std::string> interrupted_digest =
      canonical_digest(components, interrupting_digest.callback());
  FUZZ_REQUIRE(!interrupted_digest.ok() &&
                   interrupted_digest.failure().category == FailureCategory::kInterrupted,
               "an interrupt at any poll ends the digest");
  return 0;
}
