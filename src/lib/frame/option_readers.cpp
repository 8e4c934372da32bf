/*
 * Looks up elements of an R list by name and turns them into checked C++ values. The flag, sublist
 * and dimension readers start from get_field and then test type and length, while
 * read_column_declarations chains get_field, read_string and read_logical_type for each element.
 * The first failure ends a read, so no partial result comes back. Returned SEXPs are not protected
 * here: they stay reachable only through the list they came from.
 */
#include "frame/option_readers.hpp"

#include <cmath>
#include <cstring>

#include "frame/argument_conversions.hpp"

namespace vellumkite::r {

namespace {

// From 2^53 on, neighbouring integers share a double (2^53 + 1 rounds to 2^53), so a larger value
// could stand for more than one index.
constexpr double kLargestExactIndex = 9007199254740991.0;  // 2^53 - 1

// NA comes out as the same text as a real "NA", so callers that must tell them apart compare with
// NA_STRING first.
std::string_view char_view(SEXP element) {
  if (element == NA_STRING) return "NA";
  return std::string_view(R_CHAR(element), static_cast<std::size_t>(LENGTH(element)));
}

Failure missing_field(std::string_view key) {
  return Failure::integrity("missing field '" + std::string(key) + "'");
}

}  // namespace

Result<SEXP> get_field(SEXP list, std::string_view key) {
  if (TYPEOF(list) == VECSXP) {
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    if (TYPEOF(names) == STRSXP) {
      R_xlen_t n = std::min(Rf_xlength(list), Rf_xlength(names));
      for (R_xlen_t i = 0; i < n; ++i) {
        SEXP name = STRING_ELT(names, i);
        // Without the NA test, a missing name would match the key "NA". Unnamed elements never
        // match, and among duplicates the first wins.
        if (name != NA_STRING && LENGTH(name) > 0 && char_view(name) == key) {
          return VECTOR_ELT(list, i);
        }
      }
    }
  }
  return missing_field(key);
}

Result<bool> read_flag(SEXP list, std::string_view key) {
  VK_ASSIGN_OR_RETURN(SEXP field, get_field(list, key));
  SEXP value = field;
  // The order matters: LOGICAL is read only once type and length are known. NA_LOGICAL is a
  // nonzero int and would otherwise pass as true.
  if (TYPEOF(value) != LGLSXP || Rf_xlength(value) != 1 || LOGICAL(value)[0] == NA_LOGICAL) {
    return Failure::integrity("expected " + std::string(key) + " to be a boolean");
  }
  return LOGICAL(value)[0] != 0;
}

Result<SEXP> read_sublist(SEXP list, std::string_view key) {
  VK_ASSIGN_OR_RETURN(SEXP field, get_field(list, key));
  // A field that is present but NULL passes; an absent one has already failed in get_field.
  if (TYPEOF(field) != VECSXP && field != R_NilValue) {
    return Failure::integrity("expected " + std::string(key) + " options");
  }
  return field;
}

Result<std::string> read_string(SEXP value) {
  // Stays null for a wrong type and for a vector whose length is not 1, so both end in the same
  // failure.
  SEXP element = nullptr;
  switch (TYPEOF(value)) {
    case STRSXP:
      if (Rf_xlength(value) == 1) element = STRING_ELT(value, 0);
      break;
    case CHARSXP: element = value; break;
    case SYMSXP: element = PRINTNAME(value); break;
    default: break;
  }
  if (element == nullptr || element == NA_STRING) {
    return Failure::integrity("expected a nonmissing string");
  }
  return std::string(char_view(element));
}

Result<std::vector<std::string_view>> read_strings(SEXP value) {
  std::vector<std::string_view> texts;
  // Tested before the switch because a factor is stored as INTSXP and would be refused there as
  // not being strings.
  if (Rf_isFactor(value)) {
    // Validates every code (an NA code is an internal fault) before any
    // label is looked up.
    check_factor_codes(value);
    SEXP levels = Rf_getAttrib(value, R_LevelsSymbol);
    const int* codes = INTEGER(value);
    R_xlen_t n = Rf_xlength(value);
    texts.reserve(static_cast<std::size_t>(n));
    // Factor codes count from 1: code 1 takes levels element 0.
    for (R_xlen_t i = 0; i < n; ++i) texts.push_back(char_view(STRING_ELT(levels, codes[i] - 1)));
    return texts;
  }
  switch (TYPEOF(value)) {
    case STRSXP: {
      // The views must stay good: an ALTREP vector (ours, or R's own deferred
      // texts) may make each element afresh when asked, and nothing would
      // hold it. Asking for its data makes and keeps them all.
      if (ALTREP(value)) safe_r_call([&] { (void)STRING_PTR_RO(value); });
      R_xlen_t n = Rf_xlength(value);
      texts.reserve(static_cast<std::size_t>(n));
      for (R_xlen_t i = 0; i < n; ++i) texts.push_back(char_view(STRING_ELT(value, i)));
      return texts;
    }
    case CHARSXP: texts.push_back(char_view(value)); return texts;
    default: return Failure::integrity("expected strings");
  }
}

Result<std::vector<double>> read_numbers(SEXP value) {
  R_xlen_t n = Rf_xlength(value);
  switch (TYPEOF(value)) {
    case REALSXP: {
      const double* data = REAL(value);
      return std::vector<double>(data, data + n);
    }
    case INTSXP: {
      // R's integer NA is the smallest int and converts like any other.
      const int* data = INTEGER(value);
      return std::vector<double>(data, data + n);
    }
    default: return Failure::integrity("expected numeric values");
  }
}

bool is_exact_index(double value) {
  // NaN and infinities fail the first test; 3.0 passes, 2.5 fails the floor comparison.
  return std::isfinite(value) && value >= 0.0 && value <= kLargestExactIndex &&
         std::floor(value) == value;
}

Result<std::uint64_t> read_dimension(SEXP list, std::string_view key) {
  VK_ASSIGN_OR_RETURN(SEXP field, get_field(list, key));
  VK_ASSIGN_OR_RETURN(std::vector<double> numbers, read_numbers(field));
  if (numbers.size() != 1) return Failure::integrity("dimension must be a scalar");
  double x = numbers[0];
  // Also catches an integer NA, which read_numbers has turned into -2147483648.0.
  if (!is_exact_index(x)) {
    return Failure::integrity("dimension or index is outside R's exact integer range");
  }
  // Exact after the check above; casting a negative or too large double would be undefined.
  return static_cast<std::uint64_t>(x);
}

Result<LogicalType> read_logical_type(std::string_view text) {
  for (LogicalType type :
       {LogicalType::kFloat64, LogicalType::kInt64, LogicalType::kString, LogicalType::kBool}) {
    if (text == logical_type_name(type)) return type;
  }
  return Failure::integrity("unsupported logical type");
}

Result<std::vector<ColumnDeclaration>> read_column_declarations(SEXP list,
                                                                std::string_view element_message) {
  std::vector<ColumnDeclaration> columns;
  // NULL means no columns and succeeds with an empty vector.
  R_xlen_t n = list == R_NilValue ? 0 : Rf_xlength(list);
  columns.reserve(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    SEXP element = VECTOR_ELT(list, i);
    // A NULL element gets past this test and fails below as a missing 'name' field, not with
    // element_message.
    if (TYPEOF(element) != VECSXP && element != R_NilValue) {
      return Failure::integrity(std::string(element_message));
    }
    VK_ASSIGN_OR_RETURN(SEXP name_field, get_field(element, "name"));
    VK_ASSIGN_OR_RETURN(std::string name, read_string(name_field));
    VK_ASSIGN_OR_RETURN(SEXP type_field, get_field(element, "type"));
    VK_ASSIGN_OR_RETURN(std::string type_text, read_string(type_field));
    VK_ASSIGN_OR_RETURN(LogicalType type, read_logical_type(type_text));
    columns.push_back(ColumnDeclaration{std::move(name), type});
  }
  return columns;
}

}  // namespace vellumkite::r
