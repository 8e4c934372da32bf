/*
 * Checks SHA-256 on two engines, against known digests, against each other and against the
 * sha256sum tool. The parameterised tests run once per engine, and whatever needs the SHA
 * extensions is skipped on a CPU without them. Random messages come from fixed seeds, so a failure
 * can be repeated.
 */
#include "canonical/sha256.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_system.hpp"

namespace vellumkite {
namespace {

std::string pseudo_random_bytes(std::size_t size, unsigned seed) {
  // The C++ standard fixes the output of mt19937 for a given seed, so the bytes are the same with
  // any standard library.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
  return bytes;
}

// The result becomes part of a test name, where GoogleTest takes only letters, digits and
// underscores and needs each name to be distinct.
const char* engine_name(Sha256Engine engine) {
  return engine == Sha256Engine::kPortable ? "Portable" : "ShaExtensions";
}

// Every test runs on both engines; the extension path is skipped, not
// silently replaced, on a CPU without it.
class Sha256Engines : public ::testing::TestWithParam<Sha256Engine> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the body never asks for an engine the
    // CPU lacks.
    if (GetParam() == Sha256Engine::kShaExtensions &&
        fastest_sha256_engine() != Sha256Engine::kShaExtensions) {
      GTEST_SKIP() << "this CPU has no SHA extensions";
    }
  }
};

TEST_P(Sha256Engines, EngineIsTheOneAskedFor) {
  EXPECT_EQ(Sha256(GetParam()).engine(), GetParam());
}

TEST_P(Sha256Engines, KnownVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 448 bits: the padding no longer fits and a second block follows.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopq"
       "rlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 20));
    EXPECT_EQ(sha256_hex(c.message, GetParam()), c.digest);
  }
}

TEST_P(Sha256Engines, OddChunksGiveTheOneShotDigest) {
  const std::string message = pseudo_random_bytes(5000, 7);
  const std::string one_shot = sha256_hex(message, GetParam());
  Sha256 hash(GetParam());
  for (std::size_t chunk : {1, 3, 55, 63, 64, 65, 127, 1000}) {
    SCOPED_TRACE(chunk);
    for (std::size_t at = 0; at < message.size(); at += chunk) {
      // substr clips the last piece: with chunks of 127, 39 full ones cover 4953 bytes and the
      // last carries 47.
      hash.update(std::string_view(message).substr(at, chunk));
    }
    // finish() starts a new message, so the same object serves every chunk size.
    EXPECT_EQ(hex_digest(hash.finish()), one_shot);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Sha256Engines,
                         ::testing::Values(Sha256Engine::kPortable, Sha256Engine::kShaExtensions),
                         [](const auto& info) { return engine_name(info.param); });

TEST(Sha256, EnginesAgreeOnEveryLengthAroundTheBlockSize) {
  if (fastest_sha256_engine() != Sha256Engine::kShaExtensions) {
    GTEST_SKIP() << "this CPU has no SHA extensions";
  }
  const std::string bytes = pseudo_random_bytes(70000, 11);
  std::vector<std::size_t> lengths;
  // Lengths 0 to 200 pass through three whole 64-byte blocks, so each possible remainder occurs
  // with and without full blocks before it.
  for (std::size_t length = 0; length <= 200; ++length) lengths.push_back(length);
  lengths.push_back(bytes.size());
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string_view message = std::string_view(bytes).substr(0, length);
    EXPECT_EQ(sha256_hex(message, Sha256Engine::kPortable),
              sha256_hex(message, Sha256Engine::kShaExtensions));
  }
}

// An independent implementation judges the padding at each boundary.
TEST(Sha256, MatchesTheSha256sumTool) {
  // One folder per process: CTest runs this test once per test binary, and
  // the binaries run side by side.
  const std::filesystem::path directory =
      std::filesystem::path(VK_TEST_TMPDIR) / ("sha256-" + testing::process_tag());
  std::filesystem::create_directories(directory);
  std::map<std::string, std::string> expected;
  std::string command = "sha256sum";
  // Padding adds one byte and an 8-byte length, so 55 bytes just fill a block and 56 need another;
  // 119 and 120 repeat this one block later.
  for (std::size_t length : {55, 56, 57, 63, 64, 65, 119, 120, 1048593}) {
    const std::string path = (directory / ("message-" + std::to_string(length))).generic_string();
    const std::string bytes = pseudo_random_bytes(length, static_cast<unsigned>(length));
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
    expected[path] = sha256_hex(bytes);
    command += " '" + path + "'";
  }
  const std::string sums = (directory / "sums").generic_string();
  ASSERT_EQ(testing::run_shell(command + " > '" + sums + "'"), 0) << command;
  std::ifstream listing(sums, std::ios::binary);
  std::map<std::string, std::string> reported;
  for (std::string text; std::getline(listing, text);) {
    ASSERT_GT(text.size(), 66u) << text;
    // A line holds 64 hex digits, two separator characters and then the path, which starts at 66.
    reported[text.substr(66)] = text.substr(0, 64);
  }
  // Closed before the folder goes, since Windows refuses to delete an open file.
  listing.close();
  std::filesystem::remove_all(directory);
  // Comparing whole maps also catches a file that the tool left out.
  EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace vellumkite
