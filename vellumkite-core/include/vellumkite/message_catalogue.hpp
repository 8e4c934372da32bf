// Every message the core gives, described once: the failures are built from
// these rows, and a host that explains or locates messages reads the same
// rows (the R package generates its message table from them).
//
// A row is MESSAGE(id, category, place, text):
//   id        the message's name, the same in every host;
//   category  the FailureCategory it is raised with;
//   place     what the core appends to name where it happened:
//               kNone        nothing
//               kRecord      " at record N" (a line of the artifact, from 1)
//               kRowColumn   " at row R, column 'name'" (a data row's cell); a
//                            message nested in another carries none
//               kLineColumn  " at line L column C" (a JSON document's byte)
//   text      the message before its place; each {name} is filled in order
//             by the values the failure gives (a token, a count, another
//             message).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vellumkite/failure.hpp"

// clang-format off
#define VK_MESSAGE_LIST(MESSAGE)                                                                     \
  /* Opening and reading artifacts. */                                                              \
  MESSAGE(os_error, kIo, kNone, "{description} (os error {code})")                                  \
  MESSAGE(artifact_changed, kIo, kNone, "artifact changed while it was read")                       \
  MESSAGE(bzip2_absent, kIo, kNone, "bzip2: this build has no bzip2 decompressor")                  \
  MESSAGE(zip_members, kUnsupportedDecoder, kNone, "ZIP members require an updated native library") \
  MESSAGE(unsupported_compression, kUnsupportedDecoder, kNone, "unsupported artifact compression")  \
  MESSAGE(interrupted, kInterrupted, kNone, "interrupted")                                          \
  /* gzip and bzip2 streams. */                                                                     \
  MESSAGE(gzip_invalid_header, kDecode, kNone, "invalid gzip header")                               \
  MESSAGE(gzip_field_too_long, kDecode, kNone, "gzip header field too long")                        \
  MESSAGE(gzip_checksum_mismatch, kDecode, kNone,                                                   \
          "corrupt gzip stream does not have a matching checksum")                                  \
  MESSAGE(gzip_corrupt_deflate, kDecode, kNone, "corrupt deflate stream")                           \
  MESSAGE(gzip_incomplete_deflate, kDecode, kNone, "incomplete deflate stream")                     \
  MESSAGE(gzip_unexpected_end, kDecode, kNone, "unexpected end of file")                            \
  MESSAGE(gzip_out_of_memory, kDecode, kNone, "insufficient memory")                                \
  MESSAGE(http_gzip_malformed, kDecode, kNone, "malformed or truncated gzip stream: {message}")     \
  MESSAGE(http_gzip_trailing, kDecode, kNone,                                                       \
          "gzip stream contains trailing bytes or additional members")                              \
  MESSAGE(bzip2_unfinished, kDecode, kNone, "decompression not finished but EOF reached")           \
  MESSAGE(bzip2_header_missing, kDecode, kNone, "bzip2: bz2 header missing")                        \
  MESSAGE(bzip2_sequence, kDecode, kNone, "bzip2: sequence of operations invalid")                  \
  MESSAGE(bzip2_parameters, kDecode, kNone, "bzip2: invalid parameters")                            \
  MESSAGE(bzip2_out_of_memory, kDecode, kNone, "bzip2: out of memory")                              \
  MESSAGE(bzip2_invalid_data, kDecode, kNone, "bzip2: invalid data")                                \
  /* Records of line-based artifacts. */                                                            \
  MESSAGE(record_too_long, kDecode, kRecord, "record longer than {limit} bytes")                    \
  MESSAGE(bare_carriage_return, kDecode, kRecord, "bare carriage return")                           \
  MESSAGE(byte_order_mark, kDecode, kNone, "artifact has a UTF-8 byte-order mark")                  \
  MESSAGE(invalid_utf8, kDecode, kRecord, "invalid UTF-8")                                          \
  /* Scalar tokens. */                                                                              \
  MESSAGE(invalid_float64, kDecode, kRowColumn, "invalid float64 value '{token}'")                  \
  MESSAGE(non_finite_float64, kDecode, kRowColumn, "non-finite float64 value '{token}'")            \
  MESSAGE(invalid_int64, kDecode, kRowColumn, "invalid int64 value '{token}'")                      \
  MESSAGE(int64_out_of_range, kDecode, kRowColumn, "int64 value is out of range: '{token}'")        \
  MESSAGE(invalid_bool, kDecode, kRowColumn, "invalid bool value '{token}'")                        \
  /* Delimited text. */                                                                             \
  MESSAGE(invalid_delimited_recipe, kUnsupportedDecoder, kNone, "invalid delimited-text recipe")    \
  MESSAGE(delimited_empty, kDecode, kNone, "delimited artifact is empty")                           \
  MESSAGE(ended_in_preamble, kDecode, kNone, "delimited artifact ended in the preamble")            \
  MESSAGE(header_mismatch, kDecode, kNone, "artifact header does not match declared columns")       \
  MESSAGE(wrong_field_count, kDecode, kNone, "data record has the wrong number of fields")          \
  MESSAGE(unterminated_quoted_field, kDecode, kNone, "unterminated quoted field")                   \
  MESSAGE(closing_quote_suffix, kDecode, kNone, "closing quote has a trailing suffix")              \
  MESSAGE(quote_in_unquoted_field, kDecode, kNone, "quote inside unquoted field")                   \
  /* LIBSVM. */                                                                                     \
  MESSAGE(invalid_libsvm_recipe, kUnsupportedDecoder, kNone, "invalid LIBSVM recipe")               \
  MESSAGE(libsvm_blank_record, kDecode, kNone,                                                      \
          "LIBSVM records must be nonblank without leading whitespace")                             \
  MESSAGE(invalid_libsvm_label, kDecode, kNone, "invalid LIBSVM label: {message}")                  \
  MESSAGE(invalid_feature_token, kDecode, kNone, "invalid feature token")                           \
  MESSAGE(invalid_feature_index, kDecode, kNone, "invalid feature index")                           \
  MESSAGE(feature_index_out_of_range, kDecode, kNone, "feature index is out of range")              \
  MESSAGE(duplicate_feature_index, kDecode, kNone, "duplicate feature index")                       \
  MESSAGE(feature_indices_decrease, kDecode, kNone, "feature indices must be strictly increasing")  \
  MESSAGE(invalid_feature_value, kDecode, kNone, "invalid feature value: {message}")                \
  MESSAGE(stored_sparse_zero, kDecode, kNone, "stored sparse zero is invalid")                      \
  /* JSON documents. */                                                                             \
  MESSAGE(json_trailing_characters, kDecode, kLineColumn, "trailing characters")                    \
  MESSAGE(json_recursion_limit, kDecode, kLineColumn, "recursion limit exceeded")                   \
  MESSAGE(json_eof_in_list, kDecode, kLineColumn, "EOF while parsing a list")                       \
  MESSAGE(json_eof_in_object, kDecode, kLineColumn, "EOF while parsing an object")                  \
  MESSAGE(json_eof_in_string, kDecode, kLineColumn, "EOF while parsing a string")                   \
  MESSAGE(json_eof_in_value, kDecode, kLineColumn, "EOF while parsing a value")                     \
  MESSAGE(json_trailing_comma, kDecode, kLineColumn, "trailing comma")                              \
  MESSAGE(json_expected_object_separator, kDecode, kLineColumn, "expected `,` or `}`")              \
  MESSAGE(json_expected_list_separator, kDecode, kLineColumn, "expected `,` or `]`")                \
  MESSAGE(json_key_not_string, kDecode, kLineColumn, "key must be a string")                        \
  MESSAGE(json_expected_colon, kDecode, kLineColumn, "expected `:`")                                \
  MESSAGE(json_expected_value, kDecode, kLineColumn, "expected value")                              \
  MESSAGE(json_expected_ident, kDecode, kLineColumn, "expected ident")                              \
  MESSAGE(json_invalid_number, kDecode, kLineColumn, "invalid number")                              \
  MESSAGE(json_number_out_of_range, kDecode, kLineColumn, "number out of range")                    \
  MESSAGE(json_control_character, kDecode, kLineColumn,                                             \
          "control character (\\u0000-\\u001F) found while parsing a string")                       \
  MESSAGE(json_invalid_code_point, kDecode, kLineColumn, "invalid unicode code point")              \
  MESSAGE(json_invalid_escape, kDecode, kLineColumn, "invalid escape")                              \
  MESSAGE(json_lone_surrogate, kDecode, kLineColumn, "lone leading surrogate in hex escape")        \
  MESSAGE(json_unpaired_surrogate, kDecode, kLineColumn, "unexpected end of hex escape")            \
  /* HIF documents. */                                                                              \
  MESSAGE(hif_expected_object, kDecode, kNone, "expected HIF object")                               \
  MESSAGE(hif_expected_metadata, kDecode, kNone, "expected HIF metadata object")                    \
  MESSAGE(hif_network_type, kDecode, kNone, "HIF network type does not match recipe")               \
  MESSAGE(hif_unknown_field, kDecode, kNone, "unknown HIF field")                                   \
  MESSAGE(hif_missing_array, kDecode, kNone, "missing HIF array")                                   \
  MESSAGE(hif_expected_array, kDecode, kNone, "expected HIF array")                                 \
  MESSAGE(hif_expected_entity, kDecode, kNone, "expected HIF entity object")                        \
  MESSAGE(hif_expected_incidence, kDecode, kNone, "expected HIF incidence object")                  \
  MESSAGE(hif_invalid_id, kDecode, kNone, "invalid HIF ID")                                         \
  MESSAGE(hif_duplicate_id, kDecode, kNone, "duplicate HIF entity ID")                              \
  MESSAGE(hif_duplicate_membership, kDecode, kNone, "duplicate hyperedge membership")               \
  MESSAGE(hif_direction_required, kDecode, kNone, "directed incidences require head or tail")       \
  MESSAGE(hif_direction_forbidden, kDecode, kNone, "undirected incidences cannot specify direction")\
  MESSAGE(hif_attrs_not_object, kDecode, kNone, "HIF attrs must be an object")                      \
  MESSAGE(hif_undeclared_attribute, kDecode, kNone, "undeclared HIF attribute")                     \
  MESSAGE(hif_undeclared_weight, kDecode, kNone, "undeclared HIF weight")                           \
  MESSAGE(json_expected_float64, kDecode, kNone, "expected a binary64 JSON number")                 \
  MESSAGE(json_expected_int64, kDecode, kNone, "expected an int64 JSON value")                      \
  MESSAGE(json_expected_string, kDecode, kNone, "expected a JSON string")                           \
  MESSAGE(json_expected_bool, kDecode, kNone, "expected a JSON boolean")                            \
  /* Graph tables. */                                                                               \
  MESSAGE(topology_no_columns, kDecode, kNone, "topology table has no columns")                     \
  MESSAGE(topology_invalid_columns, kDecode, kNone, "invalid topology table columns")               \
  MESSAGE(topology_missing_column, kDecode, kNone, "missing topology column {name}")                \
  MESSAGE(topology_null_id, kDecode, kNone, "topology IDs cannot be null")                          \
  MESSAGE(topology_id_type, kDecode, kNone, "topology IDs must be int64 or string")                 \
  MESSAGE(topology_duplicate_id, kDecode, kNone, "duplicate entity ID")                             \
  MESSAGE(topology_reference_type, kDecode, kNone, "reference and entity ID types differ")          \
  MESSAGE(topology_unknown_reference, kDecode, kNone, "unknown entity ID in topology reference")    \
  /* Canonical encoding. */                                                                         \
  MESSAGE(canonical_names, kDecodedIntegrity, kNone, "component names must be nonempty and unique") \
  MESSAGE(canonical_infinite, kDecodedIntegrity, kNone, "canonical float64 value is infinite")      \
  MESSAGE(canonical_validity, kDecodedIntegrity, kNone, "component values and validity disagree")   \
  MESSAGE(canonical_name_length, kDecodedIntegrity, kNone, "component name is too long")            \
  MESSAGE(canonical_dense_shape, kDecodedIntegrity, kNone, "dense dimensions and values disagree")  \
  MESSAGE(canonical_too_many, kDecodedIntegrity, kNone, "too many components")                      \
  MESSAGE(canonical_sparse, kDecodedIntegrity, kNone, "invalid canonical sparse matrix")            \
  MESSAGE(canonical_sparse_values, kDecodedIntegrity, kNone, "sparse matrices must contain float64")\
  MESSAGE(canonical_sparse_order, kDecodedIntegrity, kNone, "sparse indices must increase within rows")
// clang-format on

namespace vellumkite {

// The enumerators are spelled exactly as the third column of VK_MESSAGE_LIST writes them, bare, so
// an expansion that uses the column has to qualify it, and renaming one here means renaming it in
// the rows. The enum says only which kind of place a message takes; the numbers and names
// themselves reach the message through the append functions below. An id's prefix does not settle
// the place: json_trailing_comma is kLineColumn but json_expected_int64 is kNone, and
// byte_order_mark is kNone between two kRecord rows.
enum class MessagePlace : std::uint8_t { kNone, kRecord, kRowColumn, kLineColumn };

// Keeps a row's first argument and drops the rest, so the list expands to enumerators numbered
// from 0 in list order: os_error is 0, artifact_changed 1, bzip2_absent 2. Inserting or moving a
// row renumbers those after it, so only the name is fit to be stored or compared outside one
// build. Two rows with one id fail to compile here. The list's own comments must stay in the block
// form: its lines are joined by backslashes first, so a line comment would swallow every row after
// it.
#define VK_MESSAGE_ID(id, category, place, text) id,
/// Named as the rows name them, so that every host spells a message alike.
enum class MessageId : std::uint16_t { VK_MESSAGE_LIST(VK_MESSAGE_ID) };
#undef VK_MESSAGE_ID

// One row of the list as run-time data, with the fields in the order of the MESSAGE arguments so
// that a row can initialise them by position. Keep that order: id and text have the same type, and
// swapping the two would still compile while every message came out as its name. Both are views
// that own nothing, so what they point at has to outlive the description, as string literals do.
struct MessageDescription {
  // The enumerator's spelling as text, such as "gzip_invalid_header". A MessageId holds just a
  // number at run time, so a host that needs the name takes it from here. It can serve as a key,
  // since the enum built from the same rows admits no duplicates.
  std::string_view id;
  // Fixed by the row and not by the place that raises it: message_failure takes no category, so
  // editing this column changes the category for all of the message's uses at once. Neighbouring
  // rows can differ where a reader might not expect it: bzip2_absent is kIo while zip_members just
  // after it is kUnsupportedDecoder, and gzip_out_of_memory is kDecode, like the corrupt-stream
  // rows around it.
  FailureCategory category;
  // Kept apart from the text, which never includes the place, so a host that recognises a finished
  // message by its text has to allow for a suffix. With kRecord, "invalid UTF-8" can end up as
  // "invalid UTF-8 at record 12". The suffix can also be missing: nested in invalid_libsvm_label,
  // a kRowColumn message reads "invalid LIBSVM label: invalid float64 value 'abc'", with no row or
  // column.
  MessagePlace place;
  // The template with its slots still unfilled. Values go in by position, and a slot's name is
  // only for the reader: os_error with "No such file" and "2" gives "No such file (os error 2)",
  // and reordering its slots without reordering the values at each use would swap them silently. A
  // brace is not always part of a slot: json_expected_object_separator holds a lone closing brace
  // that is plain text.
  std::string_view text;
};

/// The rows in list order.
const MessageDescription* message_catalogue_begin();
// Together with message_catalogue_begin() this bounds the table: the rows are begin[0] to
// begin[size - 1], and begin + size is one past the last and must not be read. A host that walks
// the rows should take the count from here, since it changes whenever a row is added to the list.
std::size_t message_catalogue_size();
// The enum and the rows come from one list in one order, so an id's value is also its row's offset
// from message_catalogue_begin(): artifact_changed has value 1 and is the second row. The result
// is a reference, which leaves no way to answer "no such row", so the id has to be a real
// enumerator and not an arbitrary integer cast to MessageId.
const MessageDescription& describe_message(MessageId id);

/// The text of `id` with its {name} slots filled in order by `values`.
std::string message_text(MessageId id, std::initializer_list<std::string_view> values = {});

/// The failure of `id`, in the row's category. An I/O row has no OS error
/// code of its own: use IoError for those.
Failure message_failure(MessageId id, std::initializer_list<std::string_view> values = {});

/// The places, appended to a message's text.
void append_record_place(std::string& message, std::uint64_t record);
// Adds to the end of `message` in place, so it comes after message_text has filled the slots, and
// once per message, because a second call would add a second place. For row 7 and column "age",
// "invalid int64 value 'x'" becomes "invalid int64 value 'x' at row 7, column 'age'". The column
// is given by name here, not by number.
void append_row_column_place(std::string& message, std::uint64_t row, std::string_view column);
void append_line_column_place(std::string& message, std::uint64_t line, std::uint64_t column);

}  // namespace vellumkite
