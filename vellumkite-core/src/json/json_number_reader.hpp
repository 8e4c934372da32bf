// JSON numbers: the grammar's tokens, and the three kinds their spelling
// gives them (json_value.hpp). The digits are valued and converted by the
// number path of text/, the one every reader shares; this file only says
// which bytes form a token and what a faulty one is.
#pragma once

#include <string>

#include "json/json_cursor.hpp"
#include "json/json_tree_builder.hpp"
#include "text/integer_token.hpp"
#include "text/number_scan.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// What became of the number token that opens a run of bytes.
enum class JsonNumberOutcome : std::uint8_t {
  kAdded,       // to the tree
  kUnsettled,   // malformed, or it may go on past the run: nothing added
  kOutOfRange,  // it rounds past the finite range: nothing added
};

/// Adds the number whose token opens [start, end) and sets `stop` past it.
/// A token that reaches `end` is unsettled when `may_go_on`. An integer
/// token that fits takes an integer kind; -0 has none, and every other
/// number is a float.
__attribute__((always_inline)) inline JsonNumberOutcome add_json_number(const char* start,
                                                                        const char* end,
                                                                        bool may_go_on,
                                                                        JsonTreeBuilder& builder,
                                                                        const char*& stop) {
  // Most numbers of a large document are IDs, so the integer scan comes
  // first; a token that goes on as a decimal is then scanned whole again.
  const text::Int64Scan integer = text::scan_int64(start, end, LeadingPlus::kRejected);
  if (integer.well_formed && !text::goes_on_as_float64(integer.stop, end)) {
    if (may_go_on && integer.stop == end) return JsonNumberOutcome::kUnsettled;
    stop = integer.stop;
    if (text::magnitude_fits_uint64(integer, start + integer.negative)) {
      if (!integer.negative) {
        builder.add_non_negative_integer(integer.magnitude);
        return JsonNumberOutcome::kAdded;
      }
      if (integer.magnitude != 0 && integer.magnitude <= std::uint64_t{1} << 63) {
        builder.add_negative_integer(integer.value());
        return JsonNumberOutcome::kAdded;
      }
    }
  }
  const text::Float64Scan scan = text::scan_float64(start, end, LeadingPlus::kRejected);
  if (!scan.well_formed || (may_go_on && scan.stop == end)) return JsonNumberOutcome::kUnsettled;
  stop = scan.stop;
  double value = 0.0;
  if (!text::convert_exactly(scan, value)) {
    // The general conversion takes a copy: given the scan itself, its call
    // would keep the scan in memory on the common path too.
    const text::Float64Scan whole = scan;
    if (text::convert_scanned_float64(whole, value) != TokenOutcome::kOk) {
      return JsonNumberOutcome::kOutOfRange;
    }
  }
  builder.add_float(value);
  return JsonNumberOutcome::kAdded;
}

/// read_json_number for a token that reaches the window's end or breaks
/// the grammar: the token is walked byte by byte through the refills,
/// copied to `token`, which also finds the faulty byte.
Status read_json_number_bytewise(JsonCursor& cursor, JsonTreeBuilder& builder, std::string& token);

/// Reads the number at the cursor, at its '-' or first digit, and adds it
/// to the tree. Most numbers lie wholly in the window and are scanned
/// there.
__attribute__((always_inline)) inline Status read_json_number(JsonCursor& cursor,
                                                              JsonTreeBuilder& builder,
                                                              std::string& token) {
  const char* stop = nullptr;
  const JsonNumberOutcome outcome =
      add_json_number(reinterpret_cast<const char*>(cursor.at()),
                      reinterpret_cast<const char*>(cursor.end()), true, builder, stop);
  switch (outcome) {
    case JsonNumberOutcome::kAdded:
      cursor.move_to(reinterpret_cast<const unsigned char*>(stop));
      return Status();
    case JsonNumberOutcome::kUnsettled: return read_json_number_bytewise(cursor, builder, token);
    case JsonNumberOutcome::kOutOfRange:
      cursor.move_to(reinterpret_cast<const unsigned char*>(stop));
      return cursor.fault_after_byte(MessageId::json_number_out_of_range);
  }
  return Status();
}

}  // namespace vellumkite
