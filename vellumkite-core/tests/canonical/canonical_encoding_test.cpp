/*
 * Checks the canonical encoding of component sequences against hand-written bytes, a separately
 * built reference stream, exact failure messages and exact poll counts. The builders make a
 * component without checking it, so the same helpers serve good and bad input. encode_ok and
 * expect_failure each run both the raw and the digest mode, so a test that goes through them
 * covers the two at once. PollScript counts the polls and can fail a chosen one, which lets the
 * last tests pin down where the encoder polls in relation to its checks.
 */
#include "vellumkite/canonical_encoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "canonical/sha256.hpp"

namespace vellumkite {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Flags = ValidityFlags;
using Components = std::vector<LogicalComponent>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// "56 4B 43 46" -> bytes; spaces are only for reading.
Bytes hex(std::string_view text) {
  // Spaces may stand between bytes but not inside one: "5 6B" would read as 05 6B, because the
  // pair "5 " converts to 5.
  Bytes bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    // Steps over the second digit of the pair; the loop's own increment steps over the first.
    ++i;
  }
  return bytes;
}

// Copies the bits instead of converting the number, so a test can choose the sign and payload of a
// NaN.
double double_from_bits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

StringValues strings(std::initializer_list<std::string_view> texts) {
  StringValues values;
  for (std::string_view text : texts) values.push_back(text);
  return values;
}

LogicalComponent vector_of(std::string name, ComponentValues values, Flags valid) {
  LogicalComponent component;
  component.name = std::move(name);
  component.kind = ComponentKind::kVector;
  component.values = std::move(values);
  component.valid = std::move(valid);
  return component;
}

// The shape is stored as given and not compared with the number of values, which lets the failure
// cases build matrices whose parts disagree.
LogicalComponent dense_of(std::string name, std::uint64_t rows, std::uint64_t columns,
                          ComponentValues values, Flags valid) {
  LogicalComponent component = vector_of(std::move(name), std::move(values), std::move(valid));
  component.kind = ComponentKind::kDenseMatrix;
  component.rows = rows;
  component.columns = columns;
  return component;
}

// Leaves the validity flags empty, because the encoder refuses a sparse matrix that has them. A
// well-formed matrix needs rows + 1 row offsets, the first 0 and the last equal to the number of
// values, and one column index per value.
LogicalComponent sparse_of(std::string name, std::uint64_t rows, std::uint64_t columns,
                           IndexValues row_offsets, IndexValues column_indices,
                           ComponentValues values) {
  LogicalComponent component = vector_of(std::move(name), std::move(values), {});
  component.kind = ComponentKind::kSparseMatrix;
  component.rows = rows;
  component.columns = columns;
  component.row_offsets = std::move(row_offsets);
  component.column_indices = std::move(column_indices);
  return component;
}

// Raw bytes, after checking that digest mode agrees with them. The digest is
// checked against the portable engine, independent of the one in use.
Bytes encode_ok(const Components& components) {
  Result<Bytes> bytes = encode_canonical(components, {});
  EXPECT_TRUE(bytes.ok()) << bytes.failure().message;
  // EXPECT_TRUE does not leave the function, so this return keeps a failed result from being
  // dereferenced below. The caller then compares its expected bytes with an empty vector.
  if (!bytes.ok()) return {};
  Result<std::string> digest = canonical_digest(components, {});
  EXPECT_TRUE(digest.ok());
  if (digest.ok()) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    EXPECT_EQ(*digest, sha256_hex(raw, Sha256Engine::kPortable));
  }
  return *bytes;
}

// Counts the polls and fails the one numbered fail_at (from 1; 0 = never).
struct PollScript {
  int calls = 0;
  int fail_at = 0;

  // The returned poll holds a pointer to this script, so the script must outlive it, and the calls
  // must be read from this object and not from a copy.
  InterruptPoll poll() {
    return [this]() -> Status {
      ++calls;
      if (calls == fail_at) return Failure::interrupted();
      return Status();
    };
  }
};

// Both modes must refuse with the same category and exact message; each gets
// its own poll that fails on call number fail_at.
void expect_failure(const Components& components, int fail_at, FailureCategory category,
                    const std::string& message) {
  PollScript raw_script{0, fail_at};
  Result<Bytes> bytes = encode_canonical(components, raw_script.poll());
  // An ASSERT in a helper leaves the helper alone: it keeps failure() from being read on a
  // success, but the calling test goes on with its next case.
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.failure().message, message);
  EXPECT_EQ(bytes.failure().category, category);
  PollScript digest_script{0, fail_at};
  Result<std::string> digest = canonical_digest(components, digest_script.poll());
  ASSERT_FALSE(digest.ok());
  EXPECT_EQ(digest.failure().message, message);
  EXPECT_EQ(digest.failure().category, category);
}

// With fail_at at 0 each poll succeeds, so a refusal can come only from the checks on the
// components.
void expect_integrity_failure(const Components& components, const std::string& message) {
  expect_failure(components, 0, FailureCategory::kDecodedIntegrity, message);
}

TEST(CanonicalLayout, Int64VectorWithMissingEntry) {
  // The 43 bytes are the 10-byte header, which ends in the component count, a 4-byte name length,
  // the name, three code bytes, the 8-byte entry count, one bitmap byte and two 8-byte cells.
  // Numbers are little-endian, so the value 5 is 05 and seven zero bytes. The flags {1, 0} set bit
  // 0 alone, giving the bitmap 01.
  const Bytes expected =
      hex("564B4346 0100 01000000 01000000 78 010201 0200000000000000 01"
          "0500000000000000 0000000000000000");
  ASSERT_EQ(expected.size(), 43u);
  EXPECT_EQ(encode_ok({vector_of("x", Int64Values{5, 0}, {1, 0})}), expected);
  EXPECT_EQ(canonical_digest({vector_of("x", Int64Values{5, 0}, {1, 0})}, {}).value(),
            "741bec8f2ead0b5b50bb6522200be3c288831608566a1d32ffcd4ed1aa33045d");
}

TEST(CanonicalLayout, EmptySequence) {
  // With no components the header stands alone, its last four bytes counting zero records.
  EXPECT_EQ(encode_ok({}), hex("564B4346 0100 00000000"));
  EXPECT_EQ(canonical_digest({}, {}).value(),
            "bc796ab3fd628ad4d9e2f8e93eaeb94d81a425d5ffecfd2cfc23ec51513e5674");
}

// Each record after the common 10-byte header of a one-component sequence.
TEST(CanonicalLayout, RecordsByKindAndType) {
  struct Case {
    const char* label;
    LogicalComponent component;
    const char* record;
  };
  // Negating it sets the sign bit, yet the float64 and sparse cases below expect the bits
  // 0x7FF8000000000000, so the encoder has to replace a NaN and not copy it.
  const double quiet_nan = std::numeric_limits<double>::quiet_NaN();
  // A bool cell is written as set only where its entry is valid. In the 26-flag case, entries 8 to
  // 15 hold 1, 0, 1, 0, 1, 0, 1, 0, which pack from the lowest bit to 55; their validity byte is
  // 0F, so the cell byte is 05.
  const Case cases[] = {
      {"bool cells are a second bitmap", vector_of("b", BoolValues{1, 0, 1}, {1, 1, 0}),
       "01000000 62 010401 0300000000000000 03 01"},
      {"string cells carry a length; a missing one is empty",
       vector_of("s", strings({"ab", "zz"}), {1, 0}),
       "01000000 73 010301 0200000000000000 01 0200000000000000 6162 0000000000000000"},
      {"float64 cells: NaN and zero canonical, invalid slot zero",
       vector_of("f", Float64Values{1.0, -0.0, -quiet_nan, 2.5}, {1, 1, 1, 0}),
       "01000000 66 010101 0400000000000000 07 000000000000F03F 0000000000000000"
       "000000000000F87F 0000000000000000"},
      // 26 flags: bytes packed 16 at a time, 8 at a time, and a partial byte.
      {"bitmaps span bytes; any nonzero flag is set",
       vector_of("v", BoolValues{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1,
                                 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1},
                 {1, 2, 0, 1, 255, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}),
       "01000000 76 010401 1A00000000000000 7B0FFF01 7B050001"},
      {"dense matrix keeps the stored order", dense_of("d", 2, 1, Int64Values{-1, 2}, {1, 1}),
       "01000000 64 030202 0200000000000000 0100000000000000 03 FFFFFFFFFFFFFFFF"
       "0200000000000000"},
      {"sparse matrix has no bitmap; NaN canonical",
       sparse_of("m", 2, 3, {0, 1, 2}, {2, 0}, Float64Values{1.5, -quiet_nan}),
       "01000000 6D 020102 0200000000000000 0300000000000000 0200000000000000"
       "0000000000000000 0100000000000000 0200000000000000"
       "0200000000000000 0000000000000000 000000000000F83F 000000000000F87F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes expected = hex("564B4346 0100 01000000");
    const Bytes record = hex(c.record);
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(encode_ok({c.component}), expected);
  }
}

TEST(CanonicalLayout, EmptyShapesAreWellFormed) {
  const Components components = {
      vector_of("empty", Float64Values{}, {}),
      dense_of("no rows", 0, 7, StringValues{}, {}),
      sparse_of("zero by zero", 0, 0, {0}, {}, Float64Values{}),
      sparse_of("two empty rows", 2, 4, {0, 0, 0}, {}, Float64Values{}),
  };
  // Each bracket adds the name length field, the name, the codes and the 8-byte counts of the
  // shape: one for a vector, two for a dense matrix, three for a sparse one. The sparse records
  // then hold rows + 1 offsets, so zero rows still take 8 bytes and two rows take 24. With no
  // entries there are no bitmap or cell bytes, and the total is 180.
  EXPECT_EQ(encode_ok(components).size(), 10u + (4 + 5 + 3 + 8) + (4 + 7 + 3 + 16) +
                                              (4 + 12 + 3 + 24 + 8) + (4 + 14 + 3 + 24 + 24));
}

TEST(CanonicalEquivalence, PlaceholdersZeroSignsAndNanPayloadsDoNotCount) {
  const double nan_a = double_from_bits(0x7ff8000000000000ULL);
  const double nan_b = double_from_bits(0xfff0000000000001ULL);  // negative, signalling
  const Components plain = {
      vector_of("f", Float64Values{0.0, 0.0, nan_a}, {1, 0, 1}),
      vector_of("i", Int64Values{3, 0}, {1, 0}),
      vector_of("s", strings({"", "x"}), {0, 1}),
      vector_of("b", BoolValues{0, 1}, {0, 1}),
      dense_of("d", 1, 2, Float64Values{0.0, 0.0}, {0, 1}),
      sparse_of("m", 1, 2, {0, 1}, {1}, Float64Values{nan_a}),
  };
  // Names, shapes and flags match the sequence above. The changes are confined to the sign of a
  // zero, the bits of a NaN and whatever lies under a cleared flag; for "placeholder" neither its
  // text nor its length may reach the output.
  const Components varied = {
      vector_of("f", Float64Values{-0.0, kInfinity, nan_b}, {1, 0, 1}),
      vector_of("i", Int64Values{3, -99}, {1, 0}),
      vector_of("s", strings({"placeholder", "x"}), {0, 1}),
      vector_of("b", BoolValues{1, 1}, {0, 1}),
      dense_of("d", 1, 2, Float64Values{-kInfinity, -0.0}, {0, 1}),
      sparse_of("m", 1, 2, {0, 1}, {1}, Float64Values{nan_b}),
  };
  EXPECT_EQ(encode_ok(plain), encode_ok(varied));
  EXPECT_EQ(canonical_digest(plain, {}).value(), canonical_digest(varied, {}).value());
}

TEST(CanonicalEquivalence, ComponentOrderCounts) {
  // The two records are the same in both sequences below, so their order is the one thing that can
  // change the result.
  const LogicalComponent a = vector_of("a", Int64Values{1}, {1});
  const LogicalComponent b = vector_of("b", Int64Values{1}, {1});
  EXPECT_NE(encode_ok({a, b}), encode_ok({b, a}));
  EXPECT_NE(canonical_digest({a, b}, {}).value(), canonical_digest({b, a}, {}).value());
}

// A naive reference built without any buffer: cells that straddle the 64 KiB
// boundary must come out whole, and digest mode must see the same stream.
TEST(CanonicalLayout, EncodingsAcrossManyBuffers) {
  Bytes expected = hex("564B4346 0100 03000000");
  auto append_u64 = [&](std::uint64_t value) {
    for (int i = 0; i < 8; ++i) expected.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // The name length is written as one byte and three zeros, which holds for names of up to 255
  // bytes. The bitmap is written as whole 0xff bytes, so this serves only records in which each
  // entry is valid.
  auto append_record_head = [&](std::string_view name, const char* codes, std::uint64_t n) {
    const Bytes head = hex(codes);
    expected.insert(expected.end(), {static_cast<std::uint8_t>(name.size()), 0, 0, 0});
    expected.insert(expected.end(), name.begin(), name.end());
    expected.insert(expected.end(), head.begin(), head.end());
    append_u64(n);
    for (std::uint64_t i = 0; i < n / 8; ++i) expected.push_back(0xff);
  };

  const std::size_t count = 24000;  // a multiple of 8: all-valid bitmaps are 0xff bytes
  Int64Values integers(count);
  Float64Values floats(count);
  StringValues texts;
  for (std::size_t i = 0; i < count; ++i) {
    // The unsigned product wraps without undefined behaviour and puts varied bits in all eight
    // bytes, so a byte lost or moved where two buffers meet shows up in the comparison.
    integers[i] = static_cast<std::int64_t>(i * 0x9E3779B97F4A7C15ULL);
    floats[i] = static_cast<double>(i) / 3.0 - 1000.0;
    // Lengths run from 0 to 12, so a string cell with its 8-byte length takes 8 to 20 bytes and
    // the cells fall at shifting offsets in the buffers.
    texts.push_back(std::string(i % 13, static_cast<char>('a' + i % 26)));
  }
  // The integer cells start at offset 10 + 4 + 8 + 3 + 8 + 3000 = 3033, one past a multiple of 8,
  // so the boundary at 65536 falls inside a cell.
  append_record_head("integers", "010201", count);
  for (std::int64_t value : integers) append_u64(static_cast<std::uint64_t>(value));
  append_record_head("odd", "010301", count);
  for (std::size_t i = 0; i < count; ++i) {
    append_u64(texts[i].size());
    expected.insert(expected.end(), texts[i].begin(), texts[i].end());
  }
  append_record_head("floats", "010101", count);
  for (double value : floats) {
    // The raw bits are already canonical here, as no value is a NaN or -0.0: i = 3000 gives 1000.0
    // - 1000.0, which is +0.0.
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    append_u64(bits);
  }

  const Flags all_valid(count, 1);
  const Bytes bytes =
      encode_ok({vector_of("integers", integers, all_valid), vector_of("odd", texts, all_valid),
                 vector_of("floats", floats, all_valid)});
  // Guards the test itself: with a smaller count the streams could match without crossing enough
  // buffer boundaries.
  ASSERT_GT(bytes.size(), 5u * 65536);
  EXPECT_EQ(bytes, expected);
}

// No category is kept, because the test that reads these rows expects a decoded-integrity failure
// from each of them.
struct FailureCase {
  const char* label;
  Components components;
  const char* message;
};

// Each row breaks one rule, or two where the row shows which one is reported.
TEST(CanonicalChecks, FailuresAndTheirPrecedence) {
  // Parentheses ask for n copies of 1; braces would make a list of the two values n and 1.
  const auto ints = [](std::size_t n) { return Int64Values(n, 1); };
  const auto floats = [](std::initializer_list<double> values) { return Float64Values(values); };
  // At this row count rows + 1, the number of offsets needed, would wrap to 0.
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // In the row where the dense shape overflows, 2^32 times 2^32 wraps to 0 in 64 bits, which
  // equals the number of values given. A check that trusted the wrapped product would accept that
  // shape.
  const FailureCase cases[] = {
      {"repeated name",
       {vector_of("a", ints(1), {1}), vector_of("a", ints(1), {1})},
       "component names must be nonempty and unique"},
      {"empty name", {vector_of("", ints(1), {1})}, "component names must be nonempty and unique"},
      {"names are checked before any record",
       {vector_of("a", floats({kInfinity}), {1}), vector_of("b", ints(1), {}),
        vector_of("a", ints(1), {1})},
       "component names must be nonempty and unique"},
      {"vector validity too short",
       {vector_of("v", ints(2), {1})},
       "component values and validity disagree"},
      {"dense validity too short",
       {dense_of("d", 2, 3, ints(6), Flags(5, 1))},
       "component values and validity disagree"},
      {"dense shape before validity",
       {dense_of("d", 2, 3, ints(5), Flags(6, 1))},
       "dense dimensions and values disagree"},
      {"dense shape overflows",
       {dense_of("d", 1ULL << 32, 1ULL << 32, ints(0), {})},
       "dense dimensions and values disagree"},
      {"valid +inf",
       {vector_of("f", floats({1.0, kInfinity}), {1, 1})},
       "canonical float64 value is infinite"},
      {"valid -inf in a dense matrix",
       {dense_of("d", 1, 1, floats({-kInfinity}), {1})},
       "canonical float64 value is infinite"},
      {"sparse type before structure",
       {sparse_of("m", 1, 5, {0, 2}, {3}, ints(1))},
       "sparse matrices must contain float64"},
      {"sparse with validity",
       [&] {
         // The matrix is well formed apart from the flag added on the next line, so the flag alone
         // must cause the refusal.
         LogicalComponent m = sparse_of("m", 1, 5, {0, 1}, {0}, floats({1.0}));
         m.valid = {1};
         return Components{m};
       }(),
       "invalid canonical sparse matrix"},
      {"sparse rows at the 64-bit limit",
       {sparse_of("m", most, 1, {0}, {}, floats({}))},
       "invalid canonical sparse matrix"},
      {"sparse offsets one short",
       {sparse_of("m", 2, 5, {0, 0}, {}, floats({}))},
       "invalid canonical sparse matrix"},
      {"sparse indices and values differ",
       {sparse_of("m", 1, 5, {0, 1}, {0, 1}, floats({1.0}))},
       "invalid canonical sparse matrix"},
      {"sparse first offset not 0",
       {sparse_of("m", 1, 5, {1, 1}, {0}, floats({1.0}))},
       "invalid canonical sparse matrix"},
      {"sparse last offset not the count",
       {sparse_of("m", 1, 5, {0, 1}, {0, 1}, floats({1.0, 2.0}))},
       "invalid canonical sparse matrix"},
      {"sparse offsets decrease",
       {sparse_of("m", 2, 5, {0, 2, 1, 2}, {0, 1}, floats({1.0, 2.0}))},
       "invalid canonical sparse matrix"},
      {"sparse offset beyond the count",
       {sparse_of("m", 3, 5, {0, 3, 3, 2}, {0, 1}, floats({1.0, 2.0}))},
       "invalid canonical sparse matrix"},
      {"sparse column out of range",
       {sparse_of("m", 1, 5, {0, 1}, {5}, floats({1.0}))},
       "invalid canonical sparse matrix"},
      {"sparse stored +0.0",
       {sparse_of("m", 1, 5, {0, 1}, {0}, floats({0.0}))},
       "invalid canonical sparse matrix"},
      {"sparse stored -0.0",
       {sparse_of("m", 1, 5, {0, 1}, {0}, floats({-0.0}))},
       "invalid canonical sparse matrix"},
      {"sparse stored -inf",
       {sparse_of("m", 1, 5, {0, 1}, {0}, floats({-kInfinity}))},
       "invalid canonical sparse matrix"},
      {"sparse structure before row order",
       {sparse_of("m", 1, 5, {0, 2}, {3, 1}, floats({1.0, 0.0}))},
       "invalid canonical sparse matrix"},
      {"sparse columns decrease",
       {sparse_of("m", 1, 5, {0, 2}, {3, 1}, floats({1.0, 2.0}))},
       "sparse indices must increase within rows"},
      {"sparse columns repeat in a later row",
       {sparse_of("m", 2, 5, {0, 1, 3}, {4, 1, 1}, floats({1.0, 2.0, 3.0}))},
       "sparse indices must increase within rows"},
      {"the first bad component wins",
       {vector_of("a", ints(1), {}), sparse_of("b", 1, 5, {0, 1}, {0}, ints(1))},
       "component values and validity disagree"},
  };
  for (const FailureCase& c : cases) {
    // All rows share the assertions inside expect_failure, so the label is what tells which row
    // failed.
    SCOPED_TRACE(c.label);
    expect_integrity_failure(c.components, c.message);
  }
}

// encode_ok does the asserting, so the returned bytes are dropped. An infinity passes under a
// cleared flag, and a NaN passes as a stored sparse value although zeros and infinities do not.
TEST(CanonicalChecks, WhatTheRulesAllow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  encode_ok({vector_of("invalid infinity", Float64Values{kInfinity, nan}, {0, 1})});
  // Column order restarts in every row.
  encode_ok({sparse_of("m", 2, 5, {0, 2, 4}, {1, 3, 0, 4}, Float64Values{nan, 1, 2, 3})});
}

// Neither script ever fails a poll, so each encoding runs to its end. Both modes must poll equally
// often, which lets one expected count serve for the two.
int polls_of(const Components& components) {
  PollScript raw_script;
  EXPECT_TRUE(encode_canonical(components, raw_script.poll()).ok());
  PollScript digest_script;
  EXPECT_TRUE(canonical_digest(components, digest_script.poll()).ok());
  EXPECT_EQ(raw_script.calls, digest_script.calls);
  return raw_script.calls;
}

// A one-string record sized so the whole encoding is `total` bytes.
Components encoding_of_size(std::size_t total) {
  // Header, name length, name, codes, entry count, bitmap byte and string length come to 35 bytes,
  // so a total of 65536 needs a string of 65501 characters. A total under 35 would wrap the
  // subtraction.
  const std::size_t overhead = 10 + 4 + 1 + 3 + 8 + 1 + 8;
  return {vector_of("s", strings({std::string(total - overhead, 'q')}), {1})};
}

// Equal offsets make each row empty, so the matrix needs no values. Even 2049 rows encode to 42 +
// 8 * 2050 = 16442 bytes, too few to fill a buffer, so the extra polls can come only from the row
// checks.
Components sparse_with_rows(std::uint64_t rows) {
  return {sparse_of("m", rows, 1, IndexValues(rows + 1, 0), {}, Float64Values{})};
}

TEST(CanonicalPolls, AtStartAtEachFullBufferAtEndAndEvery1024SparseRows) {
  struct Case {
    const char* label;
    Components components;
    int polls;
  };
  // Two polls, at the start and at the end, are common to all cases. Three full buffers add three,
  // making 5; so do 2049 rows, which poll at rows 0, 1024 and 2048.
  const Case cases[] = {
      {"empty sequence", {}, 2},
      {"one byte short of a full buffer", encoding_of_size(65535), 2},
      {"exactly one full buffer", encoding_of_size(65536), 3},
      {"one byte over", encoding_of_size(65537), 3},
      {"three full buffers", encoding_of_size(3 * 65536), 5},
      {"sparse rows 0 only", sparse_with_rows(1024), 3},
      {"sparse rows 0 and 1024", sparse_with_rows(1025), 4},
      {"sparse rows 0, 1024 and 2048", sparse_with_rows(2049), 5},
      {"sparse without rows", sparse_with_rows(0), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Stops the test on a wrong count, because the loop below would otherwise wait for failures at
    // polls that never happen.
    ASSERT_EQ(polls_of(c.components), c.polls);
    // Whichever poll reports the interrupt, the encoding stops with it.
    for (int fail_at = 1; fail_at <= c.polls; ++fail_at) {
      SCOPED_TRACE(fail_at);
      expect_failure(c.components, fail_at, FailureCategory::kInterrupted, "interrupted");
    }
  }
}

TEST(CanonicalPolls, OrderAgainstTheChecks) {
  const Components duplicate = {vector_of("a", Float64Values{}, {}),
                                vector_of("a", Float64Values{}, {})};
  // The repeated name is present from the start, so getting the interrupt shows that the first
  // poll comes before the name check.
  expect_failure(duplicate, 1, FailureCategory::kInterrupted, "interrupted");
  // The name pass runs after the first poll and before any other.
  expect_failure(duplicate, 2, FailureCategory::kDecodedIntegrity,
                 "component names must be nonempty and unique");
  // A bad row 0 is reported before the poll that follows its check.
  const Components bad_row = {sparse_of("m", 1, 5, {0, 2}, {3, 1}, Float64Values{1.0, 2.0})};
  // Poll 1 is the one at the start, so poll 2 belongs to row 0; if it ran before the check, this
  // would report the interrupt.
  expect_failure(bad_row, 2, FailureCategory::kDecodedIntegrity,
                 "sparse indices must increase within rows");
}

}  // namespace
}  // namespace vellumkite
