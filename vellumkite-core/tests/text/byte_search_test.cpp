#include "text/byte_search.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vellumkite::text {
namespace {

// The word test is exact: a byte next to the one sought, or differing from
// it only in the top bit, is never taken for it, in any lane.
TEST(ByteSearch, HasByteFindsExactlyTheByteSought) {
  for (int sought = 0; sought < 256; ++sought) {
    const auto byte = static_cast<unsigned char>(sought);
    for (unsigned char other :
         {static_cast<unsigned char>(byte + 1), static_cast<unsigned char>(byte - 1),
          static_cast<unsigned char>(byte ^ 0x80), static_cast<unsigned char>(byte ^ 0x01)}) {
      std::string bytes(8, static_cast<char>(other));
      ASSERT_EQ(has_byte(load_word(bytes.data()), byte), 0u) << sought << " among " << int(other);
      for (std::size_t lane = 0; lane < 8; ++lane) {
        std::string with = bytes;
        with[lane] = static_cast<char>(byte);
        ASSERT_NE(has_byte(load_word(with.data()), byte), 0u) << sought << " lane " << lane;
      }
    }
  }
}

TEST(ByteSearch, FindByteGivesTheFirstOrTheEnd) {
  const std::string text = "a,b,c";
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  EXPECT_EQ(find_byte(begin, end, ','), begin + 1);
  EXPECT_EQ(find_byte(begin + 2, end, ','), begin + 3);
  EXPECT_EQ(find_byte(begin, end, ';'), end);
  EXPECT_EQ(find_byte(end, end, ','), end);
  EXPECT_EQ(find_byte(nullptr, nullptr, ','), nullptr);
}

}  // namespace
}  // namespace vellumkite::text
