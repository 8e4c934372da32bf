// What every decoder makes of a stream that fails under it: damaged gzip or
// bzip2 data is kDecode, a failed read is kIo, and an interrupt taken while a
// FIFO is waited on is kInterrupted, whichever decoder reads the stream.
// Windows has no FIFOs and refuses to open a directory: those two cases are
// for POSIX systems only, and the bzip2 ones for builds with libbz2.
#include <gtest/gtest.h>
#if VK_TEST_HAS_BZIP2
#include <bzlib.h>
#endif
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gzip_fixtures.hpp"
#include "host_system.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/delimited_text_decoder.hpp"
#include "vellumkite/hif_decoder.hpp"
#include "vellumkite/libsvm_decoder.hpp"

namespace vellumkite {
namespace {

namespace fs = std::filesystem;

using Components = std::vector<LogicalComponent>;

// One decoder with a recipe its well-formed artifact satisfies.
struct DecoderCase {
  const char* name;
  std::string artifact;
  std::function<Result<Components>(ArtifactStream)> decode;
};

std::vector<DecoderCase> decoder_cases() {
  const DelimitedTextRecipe csv{{{"x", LogicalType::kInt64}}, ',', {}};
  const LibsvmRecipe svm{"y", 4, LogicalType::kFloat64};
  return {
      {"delimited-text", "x\n1\n2\n",
       [csv](ArtifactStream s) { return decode_delimited_text(std::move(s), csv, {}); }},
      {"delimited-text-v3", "x\n1\n2\n",
       [csv](ArtifactStream s) { return decode_delimited_text_v3(std::move(s), csv, 0, true); }},
      {"libsvm", "1 1:0.5 3:2\n-1 2:1\n",
       [svm](ArtifactStream s) { return decode_libsvm(std::move(s), svm, {}); }},
      {"hif", R"({"incidences": [{"node": 1, "edge": 2}]})",
       [](ArtifactStream s) { return decode_hif(std::move(s), HifRecipe()); }},
  };
}

#if VK_TEST_HAS_BZIP2
std::string bzip2_of(const std::string& payload) {
  std::string packed(payload.size() + payload.size() / 100 + 600, '\0');
  unsigned int size = static_cast<unsigned int>(packed.size());
  if (BZ2_bzBuffToBuffCompress(packed.data(), &size, const_cast<char*>(payload.data()),
                               static_cast<unsigned int>(payload.size()), 9, 0, 0) != BZ_OK) {
    std::abort();
  }
  packed.resize(size);
  return packed;
}
#endif

// A damaged compressed copy of the artifact and the fault it must give.
struct Damage {
  const char* label;
  const char* compression;
  std::function<std::string(const std::string&)> damaged;
  const char* message;
};

const Damage kDamages[] = {
    {"gzip cut in the header", "gzip",
     [](const std::string& a) { return testing::gzip_member(a).bytes.substr(0, 5); },
     "unexpected end of file"},
    {"gzip with method 7", "gzip",
     [](const std::string& a) {
       std::string bytes = testing::gzip_member(a).bytes;
       bytes[2] = 7;
       return bytes;
     },
     "invalid gzip header"},
    {"gzip with a flipped checksum", "gzip",
     [](const std::string& a) {
       std::string bytes = testing::gzip_member(a).bytes;
       bytes[bytes.size() - 8] ^= 1;
       return bytes;
     },
     "corrupt gzip stream does not have a matching checksum"},
#if VK_TEST_HAS_BZIP2
    {"bzip2 without its last byte", "bzip2",
     [](const std::string& a) {
       std::string bytes = bzip2_of(a);
       bytes.pop_back();
       return bytes;
     },
     "decompression not finished but EOF reached"},
    {"bzip2 with a bad magic", "bzip2",
     [](const std::string& a) {
       std::string bytes = bzip2_of(a);
       bytes[2] = 'x';
       return bytes;
     },
     "bzip2: bz2 header missing"},
#endif
};

// The failure's text and category, and its I/O error exactly for kIo.
void ExpectFailure(const Result<Components>& outcome, FailureCategory category,
                   const std::string& message) {
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.failure().message, message);
  EXPECT_EQ(outcome.failure().category, category);
  EXPECT_EQ(outcome.failure().io_error.has_value(), category == FailureCategory::kIo);
}

class StreamFailureCategories : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One folder per process: CTest runs the suite's tests in parallel.
    dir_ = new fs::path(fs::path(VK_TEST_TMPDIR) /
                        ("stream_failure_categories-" + testing::process_tag()));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(*dir_, ignored);
    delete dir_;
    dir_ = nullptr;
  }
  static std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = *dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  static std::string path(const std::string& name) { return (*dir_ / name).string(); }

  static fs::path* dir_;
};

fs::path* StreamFailureCategories::dir_ = nullptr;

TEST_F(StreamFailureCategories, DamagedCompressedDataIsADecodeFailureInEveryDecoder) {
  for (const DecoderCase& decoder : decoder_cases()) {
    // The undamaged artifact decodes, so the failures below are the damage's.
    const std::string plain = write(std::string(decoder.name) + ".plain", decoder.artifact);
    Result<ArtifactStream> undamaged = open_artifact(plain, "none");
    ASSERT_TRUE(undamaged.ok());
    Result<Components> decoded = decoder.decode(std::move(undamaged).value());
    ASSERT_TRUE(decoded.ok()) << decoder.name << ": " << decoded.failure().message;
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(decoder.name) + ", " + damage.label);
      const std::string file = write("damaged", damage.damaged(decoder.artifact));
      Result<ArtifactStream> stream = open_artifact(file, damage.compression);
      ASSERT_TRUE(stream.ok()) << stream.failure().message;
      ExpectFailure(decoder.decode(std::move(stream).value()), FailureCategory::kDecode,
                    damage.message);
    }
  }
}

#ifndef _WIN32
TEST_F(StreamFailureCategories, AFailedReadStaysAnIoFailureInEveryDecoder) {
  // A directory opens for reading, and then refuses to be read.
  const std::string directory = path("a-directory");
  fs::create_directories(directory);
  for (const DecoderCase& decoder : decoder_cases()) {
    for (const char* compression : {"none", "gzip", "bzip2"}) {
      SCOPED_TRACE(std::string(decoder.name) + " as " + compression);
      Result<ArtifactStream> stream = open_artifact(directory, compression);
      ASSERT_TRUE(stream.ok()) << stream.failure().message;
      Result<Components> outcome = decoder.decode(std::move(stream).value());
      ExpectFailure(outcome, FailureCategory::kIo, "Is a directory (os error 21)");
      if (!outcome.ok() && outcome.failure().io_error) {
        EXPECT_EQ(outcome.failure().io_error->kind, IoErrorKind::kOther);
      }
    }
  }
}

TEST_F(StreamFailureCategories, AnInterruptWhileAFifoWaitsStaysAnInterruptInEveryDecoder) {
  const std::string fifo = path("no-writer");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const DecoderCase& decoder : decoder_cases()) {
    // gzip reads the first header while it opens: that wait is polled too.
    for (const char* compression : {"none", "gzip", "bzip2"}) {
      SCOPED_TRACE(std::string(decoder.name) + " as " + compression);
      int polls = 0;
      // No writer ever comes; the second wait slice sees the interrupt.
      const InterruptPoll interrupt_on_second_poll = [&polls]() -> Status {
        return ++polls == 2 ? Status(Failure::interrupted()) : Status();
      };
      Result<ArtifactStream> stream = open_artifact(fifo, compression, interrupt_on_second_poll);
      ASSERT_TRUE(stream.ok()) << stream.failure().message;
      ExpectFailure(decoder.decode(std::move(stream).value()), FailureCategory::kInterrupted,
                    "interrupted");
      EXPECT_EQ(polls, 2);
    }
  }
}
#endif

}  // namespace
}  // namespace vellumkite
