#include "decode/record_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "test_support.hpp"

namespace vellumkite {
namespace {

using testing::stream_of;
using testing::stream_shapes;
using testing::StreamShape;

// Every record of the stream, or the message of the failure that ended it.
struct Reading {
  std::vector<std::string> records;
  std::string failure;
  bool operator==(const Reading& other) const {
    return records == other.records && failure == other.failure;
  }
};

// `quoted`, when given, receives whether each record was noted to hold a
// double quote.
Reading read_all(const std::string& bytes, StreamShape shape, bool in_place,
                 std::vector<bool>* quoted = nullptr,
                 std::size_t max_record_bytes = RecordReader::kMaxRecordBytes) {
  ArtifactStream stream = stream_of(bytes, shape);
  RecordReader reader(stream, ',', nullptr, max_record_bytes);
  Reading reading;
  for (;;) {
    Result<std::optional<Record>> record =
        in_place ? reader.read_record_in_place() : reader.read_record();
    if (!record.ok()) {
      reading.failure = record.failure().message;
      return reading;
    }
    if (!record->has_value()) return reading;
    reading.records.emplace_back((*record)->text);
    if (quoted != nullptr) quoted->push_back((*record)->has_quote);
    EXPECT_EQ(reader.record_count(), reading.records.size());
  }
}

struct ReadCase {
  std::string bytes;
  Reading expected;
};

// Every case under every stream shape, read in place and through the line buffer.
void expect_readings(const std::vector<ReadCase>& cases,
                     std::size_t max_record_bytes = RecordReader::kMaxRecordBytes) {
  for (const ReadCase& c : cases) {
    for (StreamShape shape : stream_shapes()) {
      for (bool in_place : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << '"' << c.bytes << "\" chunk " << shape.chunk << " buffer " << shape.buffer
                     << " in place " << in_place);
        EXPECT_EQ(read_all(c.bytes, shape, in_place, nullptr, max_record_bytes), c.expected);
      }
    }
  }
}

TEST(RecordReader, SplitsLinesAndChecksEachInOrder) {
  const std::string six_lines = "1\n2\n3\n4\n5\n6\n";
  const std::vector<ReadCase> cases = {
      {"", {{}, ""}},
      {"\n", {{""}, ""}},
      {"abc", {{"abc"}, ""}},
      {"a,b\n", {{"a,b"}, ""}},
      {"a,b\r\n", {{"a,b"}, ""}},
      {"a\n\n", {{"a", ""}, ""}},
      {"a\r\n\r\nb", {{"a", "", "b"}, ""}},
      {"a,b\r", {{}, "bare carriage return at record 1"}},
      {"x\na\rb\n", {{"x"}, "bare carriage return at record 2"}},
      {"x\n\"a\rb\"\n", {{"x"}, "bare carriage return at record 2"}},
      {"x\r\r\n", {{}, "bare carriage return at record 1"}},
      {"\xEF\xBB\xBF"
       "a\n",
       {{}, "artifact has a UTF-8 byte-order mark"}},
      {"\xEF\xBB\xBF", {{}, "artifact has a UTF-8 byte-order mark"}},
      {"a\n\xEF\xBB\xBF"
       "b\n",
       {{"a",
         "\xEF\xBB\xBF"
         "b"},
        ""}},
      {six_lines + "ok\xFF\n", {{"1", "2", "3", "4", "5", "6"}, "invalid UTF-8 at record 7"}},
      // The checks' order: carriage return, then byte-order mark, then UTF-8.
      {"\xEF\xBB\xBF\xFF\r", {{}, "bare carriage return at record 1"}},
      {"\xEF\xBB\xBF\xFF", {{}, "artifact has a UTF-8 byte-order mark"}},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF\n",
       {{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF"}, ""}},
  };
  expect_readings(cases);
}

TEST(RecordReader, RejectsMalformedUtf8) {
  for (std::string bad : {"\x80", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF0\x80\x80\xAF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",
                          "\xE2\x82", "\xE2\x82x", "\xC3", "\xF0\x9D\x84"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(read_all("ok\nlong ascii prefix " + bad + " and suffix\n", stream_shapes()[0], true)
                  .failure,
              "invalid UTF-8 at record 2");
  }
}

TEST(RecordReader, NotesQuotesAndCarriageReturnsAtEveryPosition) {
  // The check scan reads blocks of 16 or 8 bytes and an overlapping last
  // block; probe every lane of every block length.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string line(length, 'x');
      line[at] = '"';
      ArtifactStream quoted = stream_of(line + "\n");
      RecordReader quote_reader(quoted, ',');
      Result<std::optional<Record>> record = quote_reader.read_record_in_place();
      ASSERT_TRUE(record.ok() && record->has_value());
      EXPECT_TRUE((*record)->has_quote) << line;

      line[at] = '\r';  // followed by 'y', so never part of a final CR LF
      EXPECT_EQ(read_all(line + "y\n", stream_shapes()[0], true).failure,
                "bare carriage return at record 1")
          << at;
      line[at] = '\xC3';
      EXPECT_EQ(read_all(line + "\n", stream_shapes()[0], true).failure,
                "invalid UTF-8 at record 1")
          << at;
    }
    ArtifactStream plain = stream_of(std::string(length, 'x'));
    RecordReader plain_reader(plain, ',');
    EXPECT_FALSE(plain_reader.read_record().value()->has_quote);
  }
}

// In place, the line feed is found by the same block scan that checks the
// record, so bytes past the line feed, CR LF across a block boundary and
// short windows must all come out as the line-buffer reading has them.
TEST(RecordReader, ReadsInPlaceExactlyAsThroughTheLineBuffer) {
  const char alphabet[] = {'a', 'a', 'a', ',', '"', '\r', '\n', '\n', '\xC3', '\xA9'};
  std::mt19937 random(7);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string bytes(random() % 80, 'a');
    for (char& c : bytes) c = alphabet[random() % sizeof alphabet];
    for (StreamShape shape : {stream_shapes()[0], StreamShape{64, 64}, StreamShape{SIZE_MAX, 17}}) {
      SCOPED_TRACE(::testing::Message() << '"' << bytes << "\" buffer " << shape.buffer);
      std::vector<bool> quoted_in_place, quoted;
      ASSERT_EQ(read_all(bytes, shape, true, &quoted_in_place),
                read_all(bytes, shape, false, &quoted));
      ASSERT_EQ(quoted_in_place, quoted);
    }
  }
}

// The index an in-place record comes with finds the delimiters of its text,
// CR LF or not, whichever window and refill it came from. A reader without
// a delimiter reads the same records and hands out no index.
TEST(RecordReader, HandsInPlaceRecordsTheirDelimiters) {
  const char alphabet[] = {'a', 'a', ';', ',', ',', '\r', '\n', '\n'};
  std::mt19937 random(5);
  for (int trial = 0; trial < 5000; ++trial) {
    std::string bytes(random() % 200, 'a');
    for (char& c : bytes) c = alphabet[random() % sizeof alphabet];
    // Bare carriage returns end the reading; keep only those before a LF.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) bytes[i] = 'a';
    }
    for (StreamShape shape : {stream_shapes()[0], StreamShape{SIZE_MAX, 64}, StreamShape{5, 70}}) {
      SCOPED_TRACE(::testing::Message() << '"' << bytes << "\" buffer " << shape.buffer);
      ArtifactStream stream = stream_of(bytes, shape);
      RecordReader reader(stream, ',');
      ArtifactStream twin = stream_of(bytes, shape);
      RecordReader reader_without_delimiter(twin, std::nullopt);
      for (;;) {
        Result<std::optional<Record>> record = reader.read_record_in_place();
        Result<std::optional<Record>> twin_record = reader_without_delimiter.read_record_in_place();
        ASSERT_TRUE(record.ok()) << record.failure().message;
        ASSERT_TRUE(twin_record.ok()) << twin_record.failure().message;
        ASSERT_EQ(record->has_value(), twin_record->has_value());
        if (!record->has_value()) break;
        const Record& r = **record;
        EXPECT_EQ((*twin_record)->text, r.text);
        EXPECT_EQ((*twin_record)->index, nullptr);
        if (r.index == nullptr) continue;  // gathered across a refill
        std::vector<std::size_t> expected, handed;
        for (std::size_t i = 0; i < r.text.size(); ++i) {
          if (r.text[i] == ',') expected.push_back(i);
        }
        const std::size_t begin = static_cast<std::size_t>(r.text.data() - r.index_origin);
        const std::size_t end = begin + r.text.size();
        for (std::size_t at = begin; (at = r.index->next_delimiter(at, end)) != end; ++at) {
          handed.push_back(at - begin);
        }
        ASSERT_EQ(handed, expected) << r.text;
      }
    }
  }
}

TEST(RecordReader, PassesStreamFailuresThroughUnchanged) {
  for (bool in_place : {false, true}) {
    ArtifactStream stream = testing::failing_stream("a\nb");
    RecordReader reader(stream, ',');
    Result<std::optional<Record>> first =
        in_place ? reader.read_record_in_place() : reader.read_record();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ((*first)->text, "a");
    Result<std::optional<Record>> second =
        in_place ? reader.read_record_in_place() : reader.read_record();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.failure().message, "truncated input");
    EXPECT_EQ(second.failure().category, FailureCategory::kIo);
  }
}

TEST(RecordReader, MixesLineBufferAndInPlaceReads) {
  ArtifactStream stream = stream_of("head\nrow1\nrow2\nlast", {SIZE_MAX, 7});
  RecordReader reader(stream, ',');
  EXPECT_EQ(reader.read_record().value()->text, "head");
  EXPECT_EQ(reader.read_record_in_place().value()->text, "row1");
  EXPECT_EQ(reader.read_record().value()->text, "row2");
  EXPECT_EQ(reader.read_record_in_place().value()->text, "last");
  EXPECT_FALSE(reader.read_record_in_place().value().has_value());
  EXPECT_EQ(reader.record_count(), 4u);
}

TEST(RecordReader, RefusesRecordsLongerThanTheLimit) {
  const std::string ten(10, 'a');
  const std::string too_long = "record longer than 10 bytes at record 2";
  const std::vector<ReadCase> cases = {
      {"x\n" + ten + "\n", {{"x", ten}, ""}},
      {"x\n" + ten + "\r\n", {{"x", ten}, ""}},
      {"x\n" + ten, {{"x", ten}, ""}},
      {"x\n" + ten + "a\n", {{"x"}, too_long}},
      {"x\n" + ten + "a", {{"x"}, too_long}},
      {"x\n" + ten + "\r", {{"x"}, too_long}},
      {"x\n" + ten + "\ra\n", {{"x"}, too_long}},
      // The length is judged before the record's other checks.
      {"x\n" + ten + "\xFF\r\n", {{"x"}, too_long}},
      {"x\n" + std::string(100, 'b') + "\n", {{"x"}, too_long}},
  };
  expect_readings(cases, 10);
}

// Zero bytes without end, counting how many were asked for.
class EndlessZeros final : public ByteSource {
 public:
  explicit EndlessZeros(std::size_t& delivered) : delivered_(delivered) {}
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    std::fill(out, out + capacity, std::uint8_t{0});
    delivered_ += capacity;
    return capacity;
  }

 private:
  std::size_t& delivered_;
};

TEST(RecordReader, StopsAnEndlessRecordAtTheLimitOrAtAnInterrupt) {
  constexpr std::size_t kLimit = 5 * RecordReader::kGrowthPerPoll;
  for (bool in_place : {false, true}) {
    std::size_t delivered = 0;
    ArtifactStream stream(std::make_unique<EndlessZeros>(delivered));
    int polls = 0;
    InterruptPoll counting = [&polls] {
      ++polls;
      return Status();
    };
    RecordReader reader(stream, ',', &counting, kLimit);
    Result<std::optional<Record>> record =
        in_place ? reader.read_record_in_place() : reader.read_record();
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.failure().message,
              "record longer than " + std::to_string(kLimit) + " bytes at record 1");
    EXPECT_EQ(record.failure().category, FailureCategory::kDecode);
    // Read no further than what shows the record is too long.
    EXPECT_LE(delivered, kLimit + 2 * ArtifactStream::kBufferSize);
    EXPECT_GE(polls, 4);  // at least after each MiB gathered below the limit

    ArtifactStream interrupted_stream(std::make_unique<EndlessZeros>(delivered));
    InterruptPoll interrupting = [&polls] {
      return ++polls > 7 ? Status(Failure::interrupted()) : Status();
    };
    RecordReader interrupted_reader(interrupted_stream, ',', &interrupting);
    Result<std::optional<Record>> stopped =
        in_place ? interrupted_reader.read_record_in_place() : interrupted_reader.read_record();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.failure().category, FailureCategory::kInterrupted);
  }
}

}  // namespace
}  // namespace vellumkite
