// A second, deliberately plain delimited-text decoder for the fuzz targets:
// whole input in memory, one line after another, fields split by a simple
// loop and typed through the public token parsers. The core's decoder scans
// in place, in blocks and across refills; on every input both must give the
// same components or the same failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "vellumkite/delimited_text_decoder.hpp"
#include "vellumkite/scalar_token.hpp"

namespace vellumkite::fuzz {

// The decoder's layout options beyond the recipe: version 1 is a header and
// data; version 3 has a preamble and an optional header.
struct DelimitedLayout {
  bool version_3 = false;
  std::uint32_t skip_lines = 0;
  bool header = true;
};

// Well-formed UTF-8 by decoding each code point: a sequence must be
// complete, use its shortest form, and name no surrogate nor anything past
// U+10FFFF.
inline bool plain_utf8_check(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80       ? 1
                         : lead >> 5 == 6  ? 2
                         : lead >> 4 == 14 ? 3
                         : lead >> 3 == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next >> 6 != 2) return false;
      code_point = code_point << 6 | (next & 0x3F);
    }
    static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < kShortest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The lines of an artifact without their LF or CR LF; a last line without a
// line feed counts when it is nonempty.
inline std::vector<std::string_view> plain_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    std::string_view line = bytes.substr(0, feed);
    bytes.remove_prefix(feed == std::string_view::npos ? bytes.size() : feed + 1);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
  }
  return lines;
}

inline Status plain_record_check(std::string_view line, std::uint64_t number) {
  if (line.find('\r') != std::string_view::npos) {
    return Failure::decode("bare carriage return at record " + std::to_string(number));
  }
  if (number == 1 && starts_with(line, "\xEF\xBB\xBF")) {
    return Failure::decode("artifact has a UTF-8 byte-order mark");
  }
  if (!plain_utf8_check(line)) {
    return Failure::decode("invalid UTF-8 at record " + std::to_string(number));
  }
  return Status();
}

// Double-quote quoting within one line: a quoted field runs to a quote that
// is not doubled and must be followed by the delimiter or the line's end.
inline Status plain_split(std::string_view line, char delimiter, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t p = 0;
  for (;;) {
    if (p == line.size()) {
      fields.emplace_back();
      return Status();
    }
    if (line[p] == '"') {
      std::string content;
      std::size_t i = p + 1;
      for (;;) {
        if (i == line.size()) return Failure::decode("unterminated quoted field");
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            content.push_back('"');
            i += 2;
            continue;
          }
          break;
        }
        content.push_back(line[i++]);
      }
      if (i + 1 != line.size() && line[i + 1] != delimiter) {
        return Failure::decode("closing quote has a trailing suffix");
      }
      fields.push_back(std::move(content));
      if (i + 1 == line.size()) return Status();
      p = i + 2;
      continue;
    }
    std::size_t cut = line.find(delimiter, p);
    if (cut == std::string_view::npos) cut = line.size();
    const std::string_view field = line.substr(p, cut - p);
    if (field.find('"') != std::string_view::npos) {
      return Failure::decode("quote inside unquoted field");
    }
    fields.emplace_back(field);
    if (cut == line.size()) return Status();
    p = cut + 1;
  }
}

inline bool plain_recipe_ok(const DelimitedTextRecipe& recipe) {
  if (recipe.delimiter != ',' && recipe.delimiter != ';' && recipe.delimiter != '\t') return false;
  if (recipe.columns.empty()) return false;
  for (std::size_t i = 0; i < recipe.columns.size(); ++i) {
    if (recipe.columns[i].name.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (recipe.columns[j].name == recipe.columns[i].name) return false;
    }
  }
  for (std::size_t i = 0; i < recipe.missing_values.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (recipe.missing_values[j] == recipe.missing_values[i]) return false;
    }
  }
  return true;
}

inline Status plain_append(LogicalComponent& column, const std::string& token) {
  ComponentValues& values = column.values;
  switch (column.logical_type()) {
    case LogicalType::kFloat64: {
      VK_ASSIGN_OR_RETURN(const double value, parse_float64(token, LeadingPlus::kRejected));
      std::get<Float64Values>(values).push_back(value);
      break;
    }
    case LogicalType::kInt64: {
      VK_ASSIGN_OR_RETURN(const std::int64_t value, parse_int64(token, LeadingPlus::kRejected));
      std::get<Int64Values>(values).push_back(value);
      break;
    }
    case LogicalType::kString: std::get<StringValues>(values).push_back(token); break;
    case LogicalType::kBool: {
      VK_ASSIGN_OR_RETURN(const bool value, parse_bool(token));
      std::get<BoolValues>(values).push_back(value ? 1 : 0);
      break;
    }
  }
  return Status();
}

/// What the decoder must return for `bytes`, its interrupt polls aside.
inline Result<std::vector<LogicalComponent>> plain_decode(std::string_view bytes,
                                                          const DelimitedTextRecipe& recipe,
                                                          const DelimitedLayout& layout) {
  if (!plain_recipe_ok(recipe)) return Failure::unsupported("invalid delimited-text recipe");
  const std::vector<std::string_view> lines = plain_lines(bytes);
  std::size_t next = 0;
  std::vector<std::string> fields;
  if (layout.version_3) {
    for (std::uint32_t skipped = 0; skipped < layout.skip_lines; ++skipped, ++next) {
      if (next == lines.size()) return Failure::decode("delimited artifact ended in the preamble");
      VK_TRY(plain_record_check(lines[next], next + 1));
    }
  }
  if (!layout.version_3 || layout.header) {
    if (next == lines.size()) return Failure::decode("delimited artifact is empty");
    VK_TRY(plain_record_check(lines[next], next + 1));
    VK_TRY(plain_split(lines[next], recipe.delimiter, fields));
    ++next;
    bool matches = fields.size() == recipe.columns.size();
    for (std::size_t i = 0; matches && i < fields.size(); ++i) {
      matches = fields[i] == recipe.columns[i].name;
    }
    if (!matches) return Failure::decode("artifact header does not match declared columns");
  }
  std::vector<LogicalComponent> columns;
  for (const ColumnDeclaration& declared : recipe.columns) {
    columns.push_back(LogicalComponent::vector(declared.name, declared.type));
  }
  for (std::uint64_t row = 1; next < lines.size(); ++next, ++row) {
    VK_TRY(plain_record_check(lines[next], next + 1));
    VK_TRY(plain_split(lines[next], recipe.delimiter, fields));
    if (fields.size() != columns.size()) {
      return Failure::decode("data record has the wrong number of fields");
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      bool missing = false;
      for (const std::string& value : recipe.missing_values)
        missing = missing || value == fields[c];
      if (missing) {
        append_placeholder(columns[c].values);
      } else {
        Status appended = plain_append(columns[c], fields[c]);
        if (!appended.ok()) {
          Failure failure = std::move(appended).failure();
          failure.message +=
              " at row " + std::to_string(row) + ", column '" + columns[c].name + "'";
          return failure;
        }
      }
      columns[c].valid.push_back(missing ? 0 : 1);
    }
  }
  return columns;
}

/// Decodes `bytes` as the core does, through one stream shape.
inline Result<std::vector<LogicalComponent>> core_decode(std::string_view bytes,
                                                         const DelimitedTextRecipe& recipe,
                                                         const DelimitedLayout& layout,
                                                         StreamShape shape,
                                                         const InterruptPoll& interrupt_poll) {
  if (layout.version_3) {
    return decode_delimited_text_v3(stream_of(bytes, shape), recipe, layout.skip_lines,
                                    layout.header);
  }
  return decode_delimited_text(stream_of(bytes, shape), recipe, interrupt_poll);
}

/// Every check a delimited decode can be held to: both stream shapes and
/// the plain decoder agree, failures are well formed, results are vectors
/// that encode, and version 1 polls at entry, every 1024 rows and at the
/// end, an interrupt at any of those polls ending the decode.
inline void check_delimited_decode(std::string_view bytes, const DelimitedTextRecipe& recipe,
                                   const DelimitedLayout& layout, FuzzInput& settings) {
  CountingPoll counter;
  const Result<std::vector<LogicalComponent>> decoded =
      core_decode(bytes, recipe, layout, kStreamShapes[0], counter.callback());
  const Result<std::vector<LogicalComponent>> reshaped =
      core_decode(bytes, recipe, layout, other_shape(settings), InterruptPoll());
  require_same_outcome(decoded, reshaped, "the decode does not depend on the stream's shape");
  const Result<std::vector<LogicalComponent>> expected = plain_decode(bytes, recipe, layout);
  require_same_outcome(decoded, expected, "the decode agrees with the plain decoder");

  if (!decoded.ok()) {
    check_failure(decoded.failure(),
                  {FailureCategory::kUnsupportedDecoder, FailureCategory::kDecode});
    return;
  }
  const std::vector<LogicalComponent>& columns = decoded.value();
  FUZZ_REQUIRE(columns.size() == recipe.columns.size(), "one column per declared column");
  const std::size_t rows = value_count(columns.front().values);
  for (const LogicalComponent& column : columns) check_vector(column, rows);
  if (recipe.missing_values.empty()) {
    for (const LogicalComponent& column : columns) {
      for (std::uint8_t flag : column.valid) FUZZ_REQUIRE(flag == 1, "nothing is missing");
    }
  }
  check_encodable(columns);

  if (layout.version_3) return;
  FUZZ_REQUIRE(counter.calls() == 2 + rows / 1024,
               "version 1 polls at entry, per 1024 rows, at end");
  CountingPoll interrupting(1 + settings.byte() % counter.calls());
  const Result<std::vector<LogicalComponent>> interrupted =
      core_decode(bytes, recipe, layout, kStreamShapes[0], interrupting.callback());
  FUZZ_REQUIRE(!interrupted.ok() &&
                   interrupted.failure().category == FailureCategory::kInterrupted &&
                   interrupted.failure().message == "interrupted",
               "an interrupt at any poll ends the decode");
}

}  // namespace vellumkite::fuzz
