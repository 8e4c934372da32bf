/*
 * Converts R arguments into C++ values, or throws ArgumentError with a text that shows what was
 * received. The converters test for NA, type and length in an order that decides which message the
 * caller sees, and render_value with its append helpers builds the printed form for the mismatch
 * messages. Factors are accepted where several strings are expected, and their codes are checked
 * before they index the levels.
 */
#include "frame/argument_conversions.hpp"

#include <cmath>
#include <cstdio>

#include "frame/call_frame.hpp"
#include "vellumkite/internal_fault.hpp"

namespace vellumkite::r {

namespace {

// Copies the bytes as R stores them, without re-encoding. NA_STRING would come out as the plain
// text "NA", so callers that can meet it test for it first.
std::string char_text(SEXP element) {
  return std::string(R_CHAR(element), static_cast<std::size_t>(LENGTH(element)));
}

// NA is written without quotes, which keeps it apart from the string "NA". Quotes, backslashes,
// newlines and tabs are escaped so that the value stays on one line of the message.
void append_quoted(std::string& out, SEXP element) {
  if (element == NA_STRING) {
    out += "NA";
    return;
  }
  out += '"';
  for (char c : char_text(element)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
}

void append_double(std::string& out, double x) {
  // R's NA is itself a NaN with a special payload, so this test must come before std::isnan or NA
  // would print as NaN.
  if (R_IsNA(x)) {
    out += "NA";
  } else if (std::isnan(x)) {
    out += "NaN";
  } else if (std::isinf(x)) {
    out += x > 0 ? "Inf" : "-Inf";
  } else {
    // The longest result of this format has 22 characters, as in -1.23456789012345e-308, so 32
    // bytes hold it with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", x);
    out += text;
  }
}

void append_element(std::string& out, SEXP value, R_xlen_t i) {
  switch (TYPEOF(value)) {
    case LGLSXP: {
      int x = LOGICAL(value)[i];
      out += x == NA_LOGICAL ? "NA" : (x ? "TRUE" : "FALSE");
      break;
    }
    case INTSXP: {
      int x = INTEGER(value)[i];
      // The suffix marks an integer as R source does: 3 prints as 3L, whereas the double 3 prints
      // as 3.
      out += x == NA_INTEGER ? std::string("NA") : std::to_string(x) + "L";
      break;
    }
    case REALSXP: append_double(out, REAL(value)[i]); break;
    case STRSXP: append_quoted(out, STRING_ELT(value, i)); break;
    case RAWSXP: {
      char text[8];
      std::snprintf(text, sizeof text, "%02x", RAW(value)[i]);
      out += text;
      break;
    }
    default: out += "?";
  }
}

// True when `value` is an atomic vector of length 1 whose element is NA.
bool is_scalar_na(SEXP value) {
  if (Rf_xlength(value) != 1) return false;
  switch (TYPEOF(value)) {
    case LGLSXP: return LOGICAL(value)[0] == NA_LOGICAL;
    case INTSXP: return INTEGER(value)[0] == NA_INTEGER;
    // R_IsNA is false for an ordinary NaN, so NaN is not reported as NA here.
    case REALSXP: return R_IsNA(REAL(value)[0]);
    case CPLXSXP: return R_IsNA(COMPLEX(value)[0].r) || R_IsNA(COMPLEX(value)[0].i);
    case STRSXP: return STRING_ELT(value, 0) == NA_STRING;
    default: return false;
  }
}

// A short printed form of an R value, for the "Expected ... got" messages.
std::string render_value(SEXP value) {
  switch (TYPEOF(value)) {
    case NILSXP: return "NULL";
    case SYMSXP: return "`" + char_text(PRINTNAME(value)) + "`";
    case CHARSXP: {
      std::string out;
      append_quoted(out, value);
      return out;
    }
    case VECSXP: return "list of length " + std::to_string(Rf_xlength(value));
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case STRSXP:
    case RAWSXP: break;
    default: return std::string("<") + Rf_type2char(TYPEOF(value)) + ">";
  }
  // At most five elements are printed, then the total. The integers 1 to 7 give c(1L, 2L, 3L, 4L,
  // 5L, ... (7 values)), a single value has no c( ) around it, and an empty integer vector gives
  // integer(0).
  constexpr R_xlen_t kShown = 5;
  R_xlen_t n = Rf_xlength(value);
  if (n == 0) return std::string(Rf_type2char(TYPEOF(value))) + "(0)";
  std::string out = n == 1 ? "" : "c(";
  for (R_xlen_t i = 0; i < n && i < kShown; ++i) {
    if (i > 0) out += ", ";
    append_element(out, value, i);
  }
  if (n > kShown) out += ", ... (" + std::to_string(n) + " values)";
  if (n != 1) out += ")";
  return out;
}

}  // namespace

std::string as_string_argument(SEXP value) {
  switch (TYPEOF(value)) {
    case CHARSXP:
      if (value == NA_STRING) throw ArgumentError("Must not be NA.");
      return char_text(value);
    case SYMSXP: return char_text(PRINTNAME(value));
    default: break;
  }
  // NA and length are tested before type. A logical NA thus reports "Must not be NA.", NULL
  // reports the zero length, and two numbers report "Expected Scalar"; only a single value of
  // another type reaches "Expected Strings".
  if (is_scalar_na(value)) throw ArgumentError("Must not be NA.");
  R_xlen_t n = Rf_xlength(value);
  if (n == 0) throw ArgumentError("Expected non zero length");
  if (n == 1) {
    if (TYPEOF(value) != STRSXP) throw ArgumentError("Expected Strings got " + render_value(value));
    return char_text(STRING_ELT(value, 0));
  }
  throw ArgumentError("Expected Scalar, got " + render_value(value));
}

void check_factor_codes(SEXP factor) {
  SEXP levels = Rf_getAttrib(factor, R_LevelsSymbol);
  // Without character levels the count is 0, so any code at all is a fault. Codes count from 1:
  // with three levels, 1 to 3 pass and 4 does not.
  R_xlen_t level_count = TYPEOF(levels) == STRSXP ? Rf_xlength(levels) : 0;
  R_xlen_t n = Rf_xlength(factor);
  const int* codes = INTEGER(factor);
  for (R_xlen_t i = 0; i < n; ++i) {
    if (codes[i] == NA_INTEGER || codes[i] < 1 || codes[i] > level_count) {
      throw VK_FAULT("the factor integer has an invalid value in it");
    }
  }
}

std::vector<std::string> as_strings_argument(SEXP value) {
  SEXP elements = value;
  const int* codes = nullptr;
  if (Rf_isFactor(value)) {
    check_factor_codes(value);
    elements = Rf_getAttrib(value, R_LevelsSymbol);
    codes = INTEGER(value);
  } else if (TYPEOF(value) != STRSXP) {
    throw ArgumentError("Expected Strings got " + render_value(value));
  }
  R_xlen_t n = Rf_xlength(value);
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    // For a factor, `elements` holds the levels and the 1-based code picks one; for a character
    // vector the index is used directly. The NA test below therefore also catches a level that is
    // itself NA.
    SEXP element = STRING_ELT(elements, codes ? codes[i] - 1 : i);
    if (element == NA_STRING) throw ArgumentError("Must not be NA.");
    texts.push_back(char_text(element));
  }
  return texts;
}

SEXP as_list_argument(SEXP value) {
  if (TYPEOF(value) == VECSXP || value == R_NilValue) return value;
  throw ArgumentError("Expected List got " + render_value(value));
}

bool as_flag_argument(SEXP value) {
  if (is_scalar_na(value)) throw ArgumentError("Must not be NA.");
  // Type comes before length here, unlike in as_string_argument: NULL reports "Expected Logicals
  // got NULL", and only an empty logical vector reports the zero length.
  if (TYPEOF(value) != LGLSXP) throw ArgumentError("Expected Logicals got " + render_value(value));
  R_xlen_t n = Rf_xlength(value);
  if (n == 0) throw ArgumentError("Expected non zero length");
  if (n > 1) throw ArgumentError("Expected Scalar, got " + render_value(value));
  return LOGICAL(value)[0] != 0;
}

SEXP as_raw_argument(SEXP value) {
  if (TYPEOF(value) == RAWSXP) return value;
  throw ArgumentError("Expected Raw got " + render_value(value));
}

}  // namespace vellumkite::r
