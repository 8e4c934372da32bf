#include "components/distinct_texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellumkite::r {
namespace {

constexpr std::uint32_t kNone = DistinctTexts::kNone;

// How a case keys its rows. Every scheme keeps the contract (equal values,
// equal keys; an exact key is the value itself), but they lead the table
// down different paths.
enum class Keys {
  kText,       // text_key: short texts exact, longer ones hashed
  kColliding,  // one hashed key for every value: each probe compares texts
  kFirstByte,  // the first byte, exact for one-byte texts and hashed otherwise
};

DistinctTexts::Key key_of(Keys keys, std::string_view text) {
  switch (keys) {
    case Keys::kText: return DistinctTexts::text_key(text);
    case Keys::kColliding: return DistinctTexts::Key{0, false};
    case Keys::kFirstByte:
      return DistinctTexts::Key{text.empty() ? 0u : static_cast<unsigned char>(text[0]),
                                text.size() == 1};
  }
  return DistinctTexts::Key{0, false};
}

DistinctTexts distinct_texts(
    const std::vector<std::string>& texts, Keys keys,
    DistinctTexts::RowsOfDistinct rows_of_distinct = DistinctTexts::RowsOfDistinct::kListed) {
  return DistinctTexts(
      texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); },
      [&](std::size_t i) { return key_of(keys, texts[i]); }, [] { return false; },
      rows_of_distinct);
}

std::vector<std::uint32_t> first_rows(const DistinctTexts& distinct) {
  std::vector<std::uint32_t> rows;
  for (std::uint32_t d = 0; d < distinct.size(); ++d) {
    rows.push_back(static_cast<std::uint32_t>(distinct.first_row(d)));
  }
  return rows;
}

const std::string kLong = "a text longer than a key";

TEST(DistinctTexts, NumbersValuesInTheOrderTheyFirstAppear) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    Keys keys;
    std::vector<std::uint32_t> of_rows;
    std::vector<std::uint32_t> first_rows;
  };
  const std::vector<Case> cases = {
      {"no rows", {}, Keys::kText, {}, {}},
      {"only empty texts", {"", ""}, Keys::kText, {kNone, kNone}, {}},
      {"short texts",
       {"a", "b", "a", "", "b", "c"},
       Keys::kText,
       {0, 1, 0, kNone, 1, 2},
       {0, 1, 5}},
      // Seven bytes still fit in the key; eight are hashed.
      {"at the key's width",
       {"abcdefg", "abcdefgh", "abcdefg", "abcdefgh", "abcdefgi"},
       Keys::kText,
       {0, 1, 0, 1, 2},
       {0, 1, 4}},
      {"bytes a C string would end at",
       {std::string("a\0b", 3), std::string("a\0c", 3), "a", std::string("a\0b", 3)},
       Keys::kText,
       {0, 1, 2, 0},
       {0, 1, 2}},
      {"every key colliding",
       {kLong, "x", kLong + "!", "x", kLong},
       Keys::kColliding,
       {0, 1, 2, 1, 0},
       {0, 1, 2}},
      // "ab" and "a" share key bits, the first hashed and the second exact.
      {"equal bits, hashed and exact",
       {"ab", "a", "ab", "ac", "a"},
       Keys::kFirstByte,
       {0, 1, 0, 2, 1},
       {0, 1, 3}},
  };
  for (const Case& c : cases) {
    const DistinctTexts distinct = distinct_texts(c.texts, c.keys);
    EXPECT_TRUE(distinct.deduplicated()) << c.name;
    EXPECT_FALSE(distinct.stopped()) << c.name;
    EXPECT_EQ(distinct.of_rows(), c.of_rows) << c.name;
    EXPECT_EQ(first_rows(distinct), c.first_rows) << c.name;
  }
}

TEST(DistinctTexts, KeepsDistinctValuesApartAcrossTableGrowth) {
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("value " + std::to_string(i % 3000));
  const DistinctTexts distinct = distinct_texts(texts, Keys::kText);
  ASSERT_EQ(distinct.size(), 3000u);
  for (std::size_t row = 0; row < texts.size(); ++row) {
    ASSERT_EQ(distinct.of_rows()[row], row % 3000) << row;
  }
}

// Columns longer than four probes of 65536 rows are taken as all distinct
// when more than 19 in 20 of the probe's nonempty values differ.
TEST(DistinctTexts, TakesAColumnAsAllDistinctWhenItsFirstRowsHardlyRepeat) {
  constexpr std::size_t kProbe = 65536;
  constexpr std::size_t kThreshold = kProbe / 20 * 19;
  struct Case {
    const char* name;
    std::size_t rows;
    std::size_t probe_distinct;  // the probe's first rows that differ
    bool deduplicated;
  };
  const std::vector<Case> cases = {
      {"at the threshold", 4 * kProbe + 1, kThreshold, true},
      {"one past it", 4 * kProbe + 1, kThreshold + 1, false},
      {"too short to probe", 4 * kProbe, kProbe, true},
  };
  for (const Case& c : cases) {
    // Rows past the distinct ones repeat row 0 up to the probe's end; every
    // 1000th row from there on is empty.
    std::vector<std::string> texts(c.rows);
    std::vector<std::uint32_t> nonempty_rows;
    for (std::size_t row = 0; row < c.rows; ++row) {
      const bool repeat = row >= c.probe_distinct && row < kProbe;
      if (row >= kProbe && row % 1000 == 0) continue;
      texts[row] = "row " + std::to_string(repeat ? 0 : row);
      nonempty_rows.push_back(static_cast<std::uint32_t>(row));
    }
    const DistinctTexts distinct = distinct_texts(texts, Keys::kText);
    EXPECT_EQ(distinct.deduplicated(), c.deduplicated) << c.name;
    if (c.deduplicated) {
      EXPECT_EQ(distinct.size(), nonempty_rows.size() - (kProbe - c.probe_distinct)) << c.name;
      EXPECT_EQ(distinct.of_rows().size(), c.rows) << c.name;
    } else {
      // Every nonempty row is a value of its own, in row order.
      EXPECT_TRUE(distinct.of_rows().empty()) << c.name;
      EXPECT_EQ(first_rows(distinct), nonempty_rows) << c.name;
    }
    // Told to leave out the rows of an all-distinct column, it lists none of
    // them, and finds the values of any other column as before.
    const DistinctTexts kind_only =
        distinct_texts(texts, Keys::kText, DistinctTexts::RowsOfDistinct::kLeftOut);
    EXPECT_EQ(kind_only.deduplicated(), c.deduplicated) << c.name;
    EXPECT_EQ(kind_only.size(), c.deduplicated ? distinct.size() : 0) << c.name;
    EXPECT_EQ(kind_only.of_rows(), distinct.of_rows()) << c.name;
  }
}

TEST(DistinctTexts, TakesAColumnOfMoreValuesThanAskedForAsAllDistinct) {
  // Ten values, each twice; the empty text is no value.
  std::vector<std::string> texts;
  for (int round = 0; round < 2; ++round) {
    for (int value = 0; value < 10; ++value) texts.push_back("value " + std::to_string(value));
  }
  texts.push_back("");
  for (std::size_t most : {9, 10, 11}) {
    const DistinctTexts distinct(
        texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); },
        [&](std::size_t i) { return DistinctTexts::text_key(texts[i]); }, [] { return false; },
        DistinctTexts::RowsOfDistinct::kLeftOut, most);
    const bool few = most >= 10;
    EXPECT_EQ(distinct.deduplicated(), few) << most;
    EXPECT_EQ(distinct.size(), few ? 10u : 0u) << most;
    EXPECT_EQ(distinct.of_rows().size(), few ? texts.size() : 0u) << most;
  }
}

TEST(DistinctTexts, EndsWhereStopFirstSaysTrue) {
  const std::vector<std::string> texts(3 * DistinctTexts::kRowsPerStopCheck, "x");
  for (int checks_before_stop : {0, 1, 2}) {
    int checks = 0;
    const DistinctTexts distinct(
        texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); },
        [&](std::size_t i) { return DistinctTexts::text_key(texts[i]); },
        [&] { return checks++ == checks_before_stop; });
    EXPECT_TRUE(distinct.stopped()) << checks_before_stop;
    EXPECT_EQ(checks, checks_before_stop + 1);
  }
}

// R files a string under djb2 of its bytes taken as signed chars; these
// hashes are worked out by hand from that rule.
TEST(DistinctTexts, HashesTextsAsRsStringTableDoes) {
  struct Case {
    std::string text;
    std::uint32_t hash;
  };
  const std::vector<Case> cases = {
      {"", 5381},
      {"a", 5381 * 33 + 97},
      {"ab", (5381 * 33 + 97) * 33 + 98},
      {"\xe9", 5381 * 33 - 23},  // a byte above 127 counts as negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::r_string_hash(c.text.data(), c.text.size()), c.hash) << c.text;
  }
}

TEST(DistinctTexts, OrdersValuesByRsBucketKeepingFirstAppearanceOnTies) {
  // Low 16 bits of R's hash: "ab" and "bA" 30504 (their hashes are equal),
  // "a" 46598, "b" 46599.
  const std::vector<std::string> texts = {"bA", "b", "", "ab", "a", "b"};
  DistinctTexts distinct = distinct_texts(texts, Keys::kText);
  EXPECT_EQ(distinct.take_bucket_order(), (std::vector<std::uint32_t>{0, 2, 3, 1}));
}

}  // namespace
}  // namespace vellumkite::r
