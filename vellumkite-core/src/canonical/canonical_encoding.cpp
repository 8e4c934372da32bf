// The canonical encoder: the record layout of every component kind and the
// well-formedness checks, in the order that fixes which failure wins. Both
// public entry points run this one encoder and differ only in the sink.
#include "vellumkite/canonical_encoding.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "canonical/canonical_cells.hpp"
#include "canonical/canonical_writer.hpp"
#include "canonical/sha256.hpp"
#include "canonical/sparse_matrix_check.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {
namespace {

using detail::CanonicalSink;
using detail::CanonicalWriter;
using detail::store_le64;

constexpr std::uint16_t kFormatVersion = 1;
constexpr std::uint64_t kMaxCount32 = std::numeric_limits<std::uint32_t>::max();

class ByteStringSink final : public CanonicalSink {
 public:
  explicit ByteStringSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void consume(const std::uint8_t* bytes, std::size_t size) override {
    bytes_.insert(bytes_.end(), bytes, bytes + size);
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

class DigestSink final : public CanonicalSink {
 public:
  void consume(const std::uint8_t* bytes, std::size_t size) override { hash_.update(bytes, size); }
  Sha256::Digest finish() { return hash_.finish(); }

 private:
  Sha256 hash_;
};

// The codes are part of the format and do not follow ComponentKind's order.
std::uint8_t kind_code(ComponentKind kind) {
  switch (kind) {
    case ComponentKind::kVector: return 1;
    case ComponentKind::kSparseMatrix: return 2;
    case ComponentKind::kDenseMatrix: return 3;
  }
  return 0;
}

std::uint8_t type_code(LogicalType type) { return static_cast<std::uint8_t>(type) + 1; }

Status write_codes(CanonicalWriter& writer, ComponentKind kind, LogicalType type,
                   std::uint8_t dimensions) {
  const std::uint8_t codes[3] = {kind_code(kind), type_code(type), dimensions};
  return writer.write_bytes(codes, sizeof codes);
}

// The whole pass runs before the first byte: a duplicate at the end of a long
// sequence must not cost an encoding of everything before it.
Status check_names(const std::vector<LogicalComponent>& components) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(components.size());
  for (const LogicalComponent& component : components) {
    if (component.name.empty() || !seen.insert(component.name).second) {
      return message_failure(MessageId::canonical_names);
    }
  }
  return Status();
}

// Bit i is set when both a[i] and b[i] are nonzero. The validity bitmap
// passes the flags as both, the bool value bitmap passes values and flags.
// The lambdas below capture plain pointers by value: a byte store may alias
// anything, and a pointer reloaded through a reference on every store would
// keep the loops from vectorising.
Status write_bitmap(CanonicalWriter& writer, const std::uint8_t* a, const std::uint8_t* b,
                    std::size_t count) {
  const std::size_t whole_bytes = count / 8;
  return writer.write_cells<1>(
      (count + 7) / 8, [=](std::size_t first, std::size_t n, std::uint8_t* out) {
        const std::size_t whole = first < whole_bytes ? std::min(n, whole_bytes - first) : 0;
        detail::pack_flag_bytes(a + 8 * first, b + 8 * first, whole, out);
        if (whole < n) {  // the last, partly used byte
          std::uint8_t bits = 0;
          for (std::size_t i = 8 * whole_bytes; i < count; ++i) {
            if (a[i] != 0 && b[i] != 0) bits |= static_cast<std::uint8_t>(1u << (i % 8));
          }
          out[whole] = bits;
        }
        return Status();
      });
}

Status write_float64_cells(CanonicalWriter& writer, const double* values, std::size_t count,
                           const std::uint8_t* valid) {
  return writer.write_cells<8>(
      count, [=](std::size_t first, std::size_t n, std::uint8_t* out) -> Status {
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint64_t bits = detail::binary64_bits(values[first + i]);
          const std::uint64_t magnitude = bits & detail::kBinary64MagnitudeMask;
          const bool is_valid = valid[first + i] != 0;
          // One unsigned compare sends zero, infinity and NaN off the common path.
          if (is_valid && magnitude - 1 < detail::kBinary64InfinityBits - 1) {
            store_le64(out + 8 * i, bits);
            continue;
          }
          if (is_valid && magnitude == detail::kBinary64InfinityBits) {
            // No poll can fall between the cells of one call, so stopping
            // here is the same as stopping at this cell.
            return message_failure(MessageId::canonical_infinite);
          }
          store_le64(out + 8 * i, is_valid ? detail::canonical_binary64_bits(bits) : 0);
        }
        return Status();
      });
}

Status write_int64_cells(CanonicalWriter& writer, const std::int64_t* values, std::size_t count,
                         const std::uint8_t* valid) {
  return writer.write_cells<8>(count, [=](std::size_t first, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto value = static_cast<std::uint64_t>(values[first + i]);
      store_le64(out + 8 * i, valid[first + i] != 0 ? value : 0);
    }
    return Status();
  });
}

Status write_string_cells(CanonicalWriter& writer, const StringValues& values,
                          const std::uint8_t* valid) {
  const char* bytes = values.bytes().data();
  const std::uint64_t* offsets = values.offsets().data();
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t size = valid[i] != 0 ? offsets[i + 1] - offsets[i] : 0;
    VK_TRY(writer.write_length_prefixed(bytes + offsets[i], size));
  }
  return Status();
}

Status write_u64_array(CanonicalWriter& writer, const IndexValues& words) {
  const std::uint64_t* data = words.data();
  return writer.write_cells<8>(words.size(),
                               [=](std::size_t first, std::size_t n, std::uint8_t* out) {
                                 for (std::size_t i = 0; i < n; ++i)
                                   store_le64(out + 8 * i, data[first + i]);
                                 return Status();
                               });
}

// The values of a checked sparse matrix: no zeros or infinities remain, only
// NaNs to canonicalise.
Status write_sparse_values(CanonicalWriter& writer, const Float64Values& values) {
  const double* data = values.data();
  return writer.write_cells<8>(
      values.size(), [=](std::size_t first, std::size_t n, std::uint8_t* out) {
        for (std::size_t i = 0; i < n; ++i) {
          store_le64(out + 8 * i,
                     detail::canonical_binary64_bits(detail::binary64_bits(data[first + i])));
        }
        return Status();
      });
}

// Validity bitmap and value cells of a vector or dense matrix.
Status write_bitmap_and_cells(CanonicalWriter& writer, const LogicalComponent& component) {
  const std::size_t count = value_count(component.values);
  if (component.valid.size() != count) {
    return message_failure(MessageId::canonical_validity);
  }
  const std::uint8_t* valid = component.valid.data();
  VK_TRY(write_bitmap(writer, valid, valid, count));
  switch (component.logical_type()) {
    case LogicalType::kFloat64:
      return write_float64_cells(writer, std::get<Float64Values>(component.values).data(), count,
                                 valid);
    case LogicalType::kInt64:
      return write_int64_cells(writer, std::get<Int64Values>(component.values).data(), count,
                               valid);
    case LogicalType::kString:
      return write_string_cells(writer, std::get<StringValues>(component.values), valid);
    case LogicalType::kBool:
      return write_bitmap(writer, std::get<BoolValues>(component.values).data(), valid, count);
  }
  return Status();
}

Status write_record(CanonicalWriter& writer, const LogicalComponent& component,
                    const InterruptPoll& interrupt_poll) {
  if (component.name.size() > kMaxCount32) {
    return message_failure(MessageId::canonical_name_length);
  }
  VK_TRY(writer.write_u32(static_cast<std::uint32_t>(component.name.size())));
  VK_TRY(writer.write_bytes(component.name.data(), component.name.size()));

  const LogicalType type = component.logical_type();
  const std::uint64_t count = value_count(component.values);
  switch (component.kind) {
    case ComponentKind::kVector:
      VK_TRY(write_codes(writer, component.kind, type, 1));
      VK_TRY(writer.write_u64(count));
      return write_bitmap_and_cells(writer, component);
    case ComponentKind::kDenseMatrix: {
      std::uint64_t cells = 0;
      if (__builtin_mul_overflow(component.rows, component.columns, &cells) || cells != count) {
        return message_failure(MessageId::canonical_dense_shape);
      }
      VK_TRY(write_codes(writer, component.kind, type, 2));
      VK_TRY(writer.write_u64(component.rows));
      VK_TRY(writer.write_u64(component.columns));
      return write_bitmap_and_cells(writer, component);
    }
    case ComponentKind::kSparseMatrix:
      VK_TRY(detail::check_sparse_matrix(component, interrupt_poll));
      VK_TRY(write_codes(writer, component.kind, type, 2));
      VK_TRY(writer.write_u64(component.rows));
      VK_TRY(writer.write_u64(component.columns));
      VK_TRY(writer.write_u64(count));
      VK_TRY(write_u64_array(writer, component.row_offsets));
      VK_TRY(write_u64_array(writer, component.column_indices));
      return write_sparse_values(writer, std::get<Float64Values>(component.values));
  }
  return Status();
}

Status encode_into(const std::vector<LogicalComponent>& components, CanonicalSink& sink,
                   const InterruptPoll& interrupt_poll) {
  VK_TRY(poll(interrupt_poll));
  if (components.size() > kMaxCount32) return message_failure(MessageId::canonical_too_many);
  VK_TRY(check_names(components));

  CanonicalWriter writer(sink, interrupt_poll);
  VK_TRY(writer.write_bytes("VKCF", 4));
  VK_TRY(writer.write_u16(kFormatVersion));
  VK_TRY(writer.write_u32(static_cast<std::uint32_t>(components.size())));
  for (const LogicalComponent& component : components) {
    VK_TRY(write_record(writer, component, interrupt_poll));
  }
  return writer.finish();
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_canonical(const std::vector<LogicalComponent>& components,
                                                   const InterruptPoll& interrupt_poll) {
  std::vector<std::uint8_t> bytes;
  ByteStringSink sink(bytes);
  VK_TRY(encode_into(components, sink, interrupt_poll));
  return bytes;
}

Result<std::string> canonical_digest(const std::vector<LogicalComponent>& components,
                                     const InterruptPoll& interrupt_poll) {
  DigestSink sink;
  VK_TRY(encode_into(components, sink, interrupt_poll));
  return hex_digest(sink.finish());
}

}  // namespace vellumkite
