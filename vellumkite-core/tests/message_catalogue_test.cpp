/*
 * Checks the message table row by row, then builds messages from it by id and compares the
 * finished text, failure category and I/O error kind. Slot values go in first; a place such as a
 * record or a row and column is then appended to the same string.
 */
#include "vellumkite/message_catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vellumkite {
namespace {

// Hosts look messages up by id and parse them by their texts: both must
// stay unambiguous.
TEST(MessageCatalogue, IdsAndTextsAreUniqueAndSlotsClose) {
  std::set<std::string_view> ids;
  std::set<std::string_view> texts;
  for (std::size_t i = 0; i < message_catalogue_size(); ++i) {
    const MessageDescription& row = message_catalogue_begin()[i];
    // The second member of insert's result is false when an equal id is already in the set, so a
    // duplicate fails at its later row.
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    EXPECT_TRUE(texts.insert(row.text).second) << row.text;
    for (std::size_t open = row.text.find('{'); open != std::string_view::npos;
         open = row.text.find('{', open + 1)) {
      const std::size_t close = row.text.find('}', open);
      ASSERT_NE(close, std::string_view::npos) << row.id;
      // With no further opening brace, find gives npos, which is never below close, so the last
      // slot passes; "{a{b}" fails because 2 < 4.
      EXPECT_EQ(row.text.find('{', open + 1) < close, false) << row.id;
    }
  }
  EXPECT_EQ(describe_message(MessageId::wrong_field_count).text,
            "data record has the wrong number of fields");
}

TEST(MessageCatalogue, FillsSlotsInOrderAndAppendsPlaces) {
  std::string message = message_text(MessageId::record_too_long, {"64"});
  append_record_place(message, 3);
  EXPECT_EQ(message, "record longer than 64 bytes at record 3");
  // A value holding braces is taken as it is, not as a slot.
  Failure nested = message_failure(MessageId::invalid_libsvm_label,
                                   {message_text(MessageId::invalid_float64, {"{x}"})});
  EXPECT_EQ(nested.message, "invalid LIBSVM label: invalid float64 value '{x}'");
  EXPECT_EQ(nested.category, FailureCategory::kDecode);
  std::string cell = message_text(MessageId::invalid_bool, {"yes"});
  append_row_column_place(cell, 2, "on");
  EXPECT_EQ(cell, "invalid bool value 'yes' at row 2, column 'on'");
  Failure changed = message_failure(MessageId::artifact_changed);
  // Stops the test here if the optional is empty, since the next line dereferences it.
  ASSERT_TRUE(changed.io_error.has_value());
  EXPECT_EQ(changed.io_error->kind, IoErrorKind::kOther);
  EXPECT_EQ(Failure::interrupted().category, FailureCategory::kInterrupted);
}

}  // namespace
}  // namespace vellumkite
