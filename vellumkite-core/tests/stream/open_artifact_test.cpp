/*
 * Opens real files as artifact streams and checks the bytes they deliver and the text and category
 * of their failures. The suite's setup runs the compression tools once, and the tests share the
 * resulting folder. Tests that need a damaged or changing file make a copy under a new name with
 * variant(), so the tools' own output stays intact. read_through() drains a stream into an
 * Outcome, which keeps the delivered bytes beside the final status. Missing files and unsupported
 * compression names must fail on opening, while damaged data must fail only on reading.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "gzip_fixtures.hpp"
#include "host_system.hpp"
#include "vellumkite/artifact_stream.hpp"

namespace vellumkite {
namespace {

namespace fs = std::filesystem;

// The tests compare these texts for equality, so a change of wording in the stream code has to be
// matched here.
const char* const kNotFound = "No such file or directory (os error 2)";
const char* const kIsDirectory = "Is a directory (os error 21)";
const char* const kUnexpectedEnd = "unexpected end of file";
const char* const kBzip2Unfinished = "decompression not finished but EOF reached";
const char* const kBzip2NoHeader = "bzip2: bz2 header missing";

// A core built without libbz2 (the mingw-w64 cross build) skips the cases
// that read bzip2; NamesTheMissingBzip2 checks what it says instead.
bool needs_missing_bzip2(std::string_view compression) {
  return !VK_TEST_HAS_BZIP2 && compression == "bzip2";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string here, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" is found twice in "aaa".
std::size_t count_of(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// What a stream gave before it stopped. The data is kept on failure as well, so a test can check
// what was delivered ahead of the fault; after a clean end the status keeps its default, which
// counts as ok.
struct Outcome {
  std::string data;
  Status status;
};

// Reads the whole stream through peek and consume, as the record reader does.
Outcome read_through(ArtifactStream& stream) {
  Outcome outcome;
  for (;;) {
    Result<std::string_view> got = stream.peek();
    if (!got.ok()) {
      outcome.status = got.failure();
      // A failed stream keeps failing the same way.
      Result<std::string_view> again = stream.peek();
      EXPECT_FALSE(again.ok());
      if (!again.ok()) {
        EXPECT_EQ(again.failure().message, got.failure().message);
      }
      return outcome;
    }
    // A successful but empty peek marks the end of the stream.
    if (got->empty()) return outcome;
    // The view does not own its bytes, so they are copied before consume() hands them back to the
    // stream.
    outcome.data.append(got->data(), got->size());
    stream.consume(got->size());
  }
}

// Files written by the gzip, bzip2 and pbzip2 tools themselves, plus damaged
// copies of them; made once for the whole suite.
class OpenArtifact : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One folder per process: CTest runs the suite's tests in parallel.
    dir_ = new fs::path(fs::path(VK_TEST_TMPDIR) / ("open_artifact-" + testing::process_tag()));
    // Clears anything an earlier process with the same tag left behind.
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    // Large enough that the compressed files span several input buffers.
    write_file(path("a.txt"), testing::deterministic_text(300000, 3));
    write_file(path("b.txt"), "second part\nlast line");
    write_file(path("empty"), "");
    // The order matters, because each cat joins files made by earlier commands. gzip gets a file
    // name rather than standard input, so the name lands in the header, and the damage offsets
    // below count on it. With -b1, pbzip2 works in chunks of 100k, which splits a.txt into several
    // bzip2 streams.
    const std::string commands[] = {
        "gzip -c a.txt > a.gz",     "gzip -c b.txt > b.gz",       "cat a.gz b.gz > ab.gz",
        "gzip -c empty > empty.gz", "bzip2 -c a.txt > a.bz2",     "bzip2 -c b.txt > b.bz2",
        "cat a.bz2 b.bz2 > ab.bz2", "bzip2 -c empty > empty.bz2", "pbzip2 -c -b1 a.txt > a.pbz2",
    };
    for (const std::string& command : commands) {
      // The single quotes keep a folder name with spaces together as one shell word.
      std::string line = "cd '" + dir_->generic_string() + "' && " + command;
      ASSERT_EQ(testing::run_shell(line), 0) << line;
    }
  }

  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code does not throw when a file cannot be removed, so a failed
    // cleanup does not fail the suite.
    fs::remove_all(*dir_, ignored);
    delete dir_;
    dir_ = nullptr;
  }

  static std::string path(const std::string& name) { return (*dir_ / name).string(); }
  static std::string contents(const std::string& name) { return read_file(path(name)); }

  // A copy of `name` changed by `edit`, written next to it.
  template <typename Edit>
  static std::string variant(const std::string& name, const std::string& tag, Edit edit) {
    std::string bytes = contents(name);
    edit(bytes);
    // The result is a bare name that callers pass to path(): tag "cut-in-name" and name "a.gz"
    // give "cut-in-name.a.gz". Using the same pair twice overwrites the first copy, so tags must
    // differ for each file.
    std::string variant_name = tag + "." + name;
    write_file(path(variant_name), bytes);
    return variant_name;
  }

  // Shared by all tests of the suite and set only between SetUpTestSuite and TearDownTestSuite;
  // path(), contents() and variant() dereference it without a check.
  static fs::path* dir_;
};

fs::path* OpenArtifact::dir_ = nullptr;

TEST_F(OpenArtifact, ReadsWhatTheToolsWrote) {
  const std::string a = contents("a.txt");
  const std::string b = contents("b.txt");
  // pbzip2 writes one bzip2 stream (header and first block) per chunk.
  ASSERT_GE(count_of(contents("a.pbz2"), "BZh91AY&SY"), 2u);
  // gzip keeps the file name, so the header has a field to skip.
  ASSERT_TRUE(contents("a.gz")[3] & 0x08);
  struct Case {
    const char* file;
    const char* compression;
    std::string data;
  };
  // Joined members or streams must read as one run of data, so ab.gz gives a + b with nothing lost
  // at the seam. A compressed empty file must end cleanly with no bytes.
  const Case cases[] = {
      {"a.txt", "none", a},       {"empty", "none", ""},    {"a.gz", "gzip", a},
      {"ab.gz", "gzip", a + b},   {"empty.gz", "gzip", ""}, {"a.bz2", "bzip2", a},
      {"ab.bz2", "bzip2", a + b}, {"a.pbz2", "bzip2", a},   {"empty.bz2", "bzip2", ""},
  };
  for (const Case& c : cases) {
    if (needs_missing_bzip2(c.compression)) continue;
    SCOPED_TRACE(std::string(c.file) + " as " + c.compression);
    Result<ArtifactStream> stream = open_artifact(path(c.file), c.compression);
    ASSERT_TRUE(stream.ok()) << stream.failure().message;
    Outcome outcome = read_through(*stream);
    EXPECT_TRUE(outcome.status.ok()) << outcome.status.failure().message;
    EXPECT_EQ(outcome.data.size(), c.data.size());
    // EXPECT_EQ would print both texts on a mismatch, about 300000 bytes each. The size check
    // above already tells a short read from altered bytes.
    EXPECT_TRUE(outcome.data == c.data);
  }
}

TEST_F(OpenArtifact, ReportsDamageAndReadErrorsWhenRead) {
  // A gzip member ends with eight bytes: the CRC-32 of the data, then its length, four bytes each
  // with the lowest first. So gz_size - 8 is the first checksum byte and gz_size - 4 the low byte
  // of the length, and changing either leaves the compressed data whole.
  const std::size_t gz_size = contents("a.gz").size();
  const std::size_t bz2_size = contents("a.bz2").size();
  // These helpers build edits for variant(). They capture their arguments by value, because the
  // edit runs after the helper has returned.
  auto cut_at = [](std::size_t size) { return [size](std::string& b) { b.resize(size); }; };
  auto append = [](std::string tail) { return [tail](std::string& b) { b += tail; }; };
  auto set_byte = [](std::size_t at, auto change) {
    return [at, change](std::string& b) { b[at] = static_cast<char>(change(b[at])); };
  };
  const std::string a = contents("a.txt");
  // The fixed header takes 10 bytes, and sizeof "a.txt" is 6 because it counts the terminating
  // zero, which the header stores as well. The deflate data therefore starts at index 16.
  const std::size_t body_start = 10 + sizeof "a.txt";
  struct Case {
    std::string file;
    const char* compression;
    const char* text;
    // Set where every byte before the fault must have been delivered.
    const std::string* delivered = nullptr;
  };
  // Cuts at 5 and 13 fall in the fixed header and in the name, which fills bytes 10 to 15. After a
  // member the reader expects another 10-byte header: 9 zeros run out before it is complete, while
  // 10 make a whole header with the wrong magic. Byte 2 of a gzip file is the method, and 8 is the
  // only one in use. Setting bits 0x06 in the first deflate byte selects block type 3, which is
  // reserved. In bzip2, byte 2 is the 'h' of "BZh".
  const Case cases[] = {
      {"empty", "gzip", kUnexpectedEnd},
      {variant("a.gz", "cut-in-fixed-header", cut_at(5)), "gzip", kUnexpectedEnd},
      {variant("a.gz", "cut-in-name", cut_at(13)), "gzip", kUnexpectedEnd},
      {variant("a.gz", "cut-in-data", cut_at(gz_size / 2)), "gzip", "incomplete deflate stream"},
      {variant("a.gz", "cut-before-trailer", cut_at(gz_size - 8)), "gzip", kUnexpectedEnd, &a},
      {variant("a.gz", "cut-in-trailer", cut_at(gz_size - 3)), "gzip", kUnexpectedEnd, &a},
      {variant("a.gz", "zeros-9", append(std::string(9, '\0'))), "gzip", kUnexpectedEnd, &a},
      {variant("a.gz", "zeros-10", append(std::string(10, '\0'))), "gzip", "invalid gzip header",
       &a},
      {variant("a.gz", "zeros-100", append(std::string(100, '\0'))), "gzip", "invalid gzip header",
       &a},
      {variant("a.gz", "method-7", set_byte(2, [](char) { return 7; })), "gzip",
       "invalid gzip header"},
      {variant("a.gz", "reserved-block", set_byte(body_start, [](char c) { return c | 0x06; })),
       "gzip", "corrupt deflate stream"},
      {variant("a.gz", "flipped-crc", set_byte(gz_size - 8, [](char c) { return c ^ 1; })), "gzip",
       "corrupt gzip stream does not have a matching checksum", &a},
      {variant("a.gz", "longer-length", set_byte(gz_size - 4, [](char c) { return c + 1; })),
       "gzip", "corrupt gzip stream does not have a matching checksum", &a},
      {"empty", "bzip2", kBzip2Unfinished},
      {variant("a.bz2", "cut-in-magic", cut_at(2)), "bzip2", kBzip2Unfinished},
      {variant("a.bz2", "cut-in-data", cut_at(bz2_size / 2)), "bzip2", kBzip2Unfinished},
      {variant("a.bz2", "cut-last-byte", cut_at(bz2_size - 1)), "bzip2", kBzip2Unfinished},
      {variant("a.bz2", "zero-after", append(std::string(1, '\0'))), "bzip2", kBzip2NoHeader, &a},
      {variant("a.bz2", "bad-magic", set_byte(2, [](char) { return 'x'; })), "bzip2",
       kBzip2NoHeader},
      {variant("a.bz2", "flipped-data", set_byte(bz2_size / 2, [](char c) { return c ^ 0x40; })),
       "bzip2", "bzip2: invalid data"},
      {"a.txt", "gzip", "invalid gzip header"},
      {"a.gz", "bzip2", kBzip2NoHeader},
  };
  for (const Case& c : cases) {
    if (needs_missing_bzip2(c.compression)) continue;
    SCOPED_TRACE(c.file + " as " + c.compression);
    // Damage is never an opening failure: opening reads at most a header.
    Result<ArtifactStream> stream = open_artifact(path(c.file), c.compression);
    ASSERT_TRUE(stream.ok()) << stream.failure().message;
    Outcome outcome = read_through(*stream);
    ASSERT_FALSE(outcome.status.ok());
    const Failure& failure = outcome.status.failure();
    EXPECT_EQ(failure.message, c.text);
    // Damaged data is the artifact's fault; only the directory fails to read.
    if (std::string_view(c.text) == kIsDirectory) {
      EXPECT_EQ(failure.category, FailureCategory::kIo);
      ASSERT_TRUE(failure.io_error.has_value());
      EXPECT_EQ(failure.io_error->kind, IoErrorKind::kOther);
    } else {
      EXPECT_EQ(failure.category, FailureCategory::kDecode);
      EXPECT_FALSE(failure.io_error.has_value());
    }
    // Null where the test does not fix how much arrives before the fault, as with a cut in the
    // middle of the data.
    if (c.delivered) {
      EXPECT_TRUE(outcome.data == *c.delivered);
    }
  }
}

// The file is changed after the first bytes were read, as a writer beside
// the decoder would: whatever the compression, the stream must not end as if
// the file had been whole.
TEST_F(OpenArtifact, FailsWhenTheFileChangesWhileRead) {
  using Edit = std::function<void(const fs::path&)>;
  auto append = [](std::string tail) {
    return Edit([tail](const fs::path& file) {
      std::ofstream(file, std::ios::binary | std::ios::app)
          .write(tail.data(), static_cast<std::streamsize>(tail.size()));
    });
  };
  auto cut_to = [](std::size_t size) {
    return Edit([size](const fs::path& file) { fs::resize_file(file, size); });
  };
  // Only the modification time moves, so neither size nor content can give the change away. The
  // second is added to the file's own time, not to the current time, so the two always differ.
  const Edit touch = [](const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(1));
  };
  const std::size_t gz_size = contents("a.gz").size();
  const std::size_t bz2_size = contents("a.bz2").size();
  struct Case {
    const char* tag;
    const char* file;
    const char* compression;
    Edit edit;
  };
  // ab.gz is a.gz followed by b.gz, so cutting it to gz_size leaves a well-formed file with just
  // the first member, and growing a.gz by b.gz is equally valid; the bzip2 cases work the same
  // way. No decoder would object to these files. The cuts to three quarters do break the data, yet
  // they must be reported as a change and not as damage.
  const Case cases[] = {
      {"grown", "a.txt", "none", append("more\n")},
      {"cut", "a.txt", "none", cut_to(200000)},
      {"touched", "a.txt", "none", touch},
      // Whole members after the first read, so that only the end can tell.
      {"grown", "a.gz", "gzip", append(contents("b.gz"))},
      {"cut", "a.gz", "gzip", cut_to(gz_size * 3 / 4)},
      {"cut-at-member", "ab.gz", "gzip", cut_to(gz_size)},
      {"grown", "a.bz2", "bzip2", append(contents("b.bz2"))},
      {"cut", "a.bz2", "bzip2", cut_to(bz2_size * 3 / 4)},
      {"cut-at-stream", "ab.bz2", "bzip2", cut_to(bz2_size)},
  };
  for (const Case& c : cases) {
    if (needs_missing_bzip2(c.compression)) continue;
    SCOPED_TRACE(std::string(c.tag) + " " + c.file);
    // The empty edit makes a plain copy, so the change below does not touch a file that other
    // cases and tests read.
    const std::string changing = variant(c.file, std::string("changing-") + c.tag, [](auto&) {});
    Result<ArtifactStream> stream = open_artifact(path(changing), c.compression);
    ASSERT_TRUE(stream.ok()) << stream.failure().message;
    // Reading has to start before the edit, or the stream would meet the changed file from its
    // first byte. These bytes are consumed here and are missing from the outcome, of which only
    // the status is checked.
    Result<std::string_view> first = stream->peek();
    ASSERT_TRUE(first.ok() && !first->empty());
    stream->consume(first->size());
    c.edit(path(changing));
    Outcome outcome = read_through(*stream);
    ASSERT_FALSE(outcome.status.ok());
    EXPECT_EQ(outcome.status.failure().message, "artifact changed while it was read");
    EXPECT_EQ(outcome.status.failure().category, FailureCategory::kIo);
    ASSERT_TRUE(outcome.status.failure().io_error.has_value());
    EXPECT_EQ(outcome.status.failure().io_error->kind, IoErrorKind::kOther);
  }
}

// POSIX systems open a directory and fail its first read; Windows refuses
// to open one. Either way the text is the system's, of kind Other.
TEST_F(OpenArtifact, FailsOnADirectoryWithTheSystemsText) {
  for (const char* compression : {"none", "gzip", "bzip2"}) {
    SCOPED_TRACE(compression);
    // "." names the suite's own folder, so no other directory is needed.
    Result<ArtifactStream> stream = open_artifact(path("."), compression);
#ifndef _WIN32
    ASSERT_TRUE(stream.ok()) << stream.failure().message;
#endif
    // Where opening fails, its failure is wrapped in a Status, so the same checks serve both kinds
    // of system.
    const Status status = stream.ok() ? read_through(*stream).status : Status(stream.failure());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().message, kIsDirectory);
    EXPECT_EQ(status.failure().category, FailureCategory::kIo);
    ASSERT_TRUE(status.failure().io_error.has_value());
    EXPECT_EQ(status.failure().io_error->kind, IoErrorKind::kOther);
  }
}

TEST_F(OpenArtifact, NamesTheMissingBzip2) {
  if (VK_TEST_HAS_BZIP2) GTEST_SKIP() << "built with libbz2";
  // The file comes from the bzip2 tool, so it exists even when the core lacks the library. Opening
  // still succeeds and the first read fails, with kIo rather than the kDecode of damaged data.
  Result<ArtifactStream> stream = open_artifact(path("a.bz2"), "bzip2");
  ASSERT_TRUE(stream.ok()) << stream.failure().message;
  const Status status = read_through(*stream).status;
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.failure().message, "bzip2: this build has no bzip2 decompressor");
  EXPECT_EQ(status.failure().category, FailureCategory::kIo);
}

TEST_F(OpenArtifact, RefusesInOrderAndClosesWhatItOpened) {
  const std::string missing = path("no-such-file");
  const std::string existing = path("a.txt");
  struct Case {
    std::string path;
    const char* compression;
    FailureCategory category;
    const char* message;
  };
  const char* const kZip = "ZIP members require an updated native library";
  const char* const kUnknown = "unsupported artifact compression";
  const auto unsupported = FailureCategory::kUnsupportedDecoder;
  // The rows fix the order of the checks. A "zip:" prefix is refused before the file is looked
  // for, so the missing file with "zip:member.csv" gives the ZIP text. Next comes the file itself:
  // missing with "xz" is not found, while existing with "xz" is unsupported. Names must match
  // exactly, so "GZIP" and "gzip " are refused, and "zip" without its colon is merely unknown.
  const Case cases[] = {
      {missing, "zip:member.csv", unsupported, kZip},
      {existing, "zip:", unsupported, kZip},
      {missing, "none", FailureCategory::kIo, kNotFound},
      {missing, "gzip", FailureCategory::kIo, kNotFound},
      {missing, "bzip2", FailureCategory::kIo, kNotFound},
      {missing, "xz", FailureCategory::kIo, kNotFound},
      {missing, "zip", FailureCategory::kIo, kNotFound},
      {existing, "zip", unsupported, kUnknown},
      {existing, "zi", unsupported, kUnknown},
      {existing, "xz", unsupported, kUnknown},
      {existing, "GZIP", unsupported, kUnknown},
      {existing, "gzip ", unsupported, kUnknown},
      {existing, "", unsupported, kUnknown},
  };
  // Taken before any stream is opened; every refusal must come back to this count, including those
  // where the file exists but its compression is unknown.
  const std::size_t descriptors = testing::open_descriptor_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " as '" + c.compression + "'");
    Result<ArtifactStream> stream = open_artifact(c.path, c.compression);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.failure().message, c.message);
    EXPECT_EQ(stream.failure().category, c.category);
    // A missing file is told apart from other I/O errors: the caller's
    // store needs attention rather than the artifact.
    if (c.category == FailureCategory::kIo) {
      ASSERT_TRUE(stream.failure().io_error.has_value());
      EXPECT_EQ(stream.failure().io_error->kind, IoErrorKind::kNotFound);
    }
    EXPECT_EQ(testing::open_descriptor_count(), descriptors);
  }
  for (const char* compression : {"none", "gzip", "bzip2"}) {
    SCOPED_TRACE(compression);
    Result<ArtifactStream> stream = open_artifact(path("empty"), compression);
    ASSERT_TRUE(stream.ok());
    // An open stream holds exactly one descriptor, and release() must close it while the stream
    // object is still alive.
    EXPECT_EQ(testing::open_descriptor_count(), descriptors + 1);
    stream->release();
    EXPECT_EQ(testing::open_descriptor_count(), descriptors);
    // A released stream reads as ended, not as failed. For "gzip" this differs from reading the
    // empty file, which would report an unexpected end.
    Result<std::string_view> after = stream->peek();
    ASSERT_TRUE(after.ok());
    EXPECT_TRUE(after->empty());
  }
}

}  // namespace
}  // namespace vellumkite
