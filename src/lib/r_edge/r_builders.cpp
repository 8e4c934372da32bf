/*
 * Turns C++ strings, numbers, flags, bytes and handles into newly allocated R vectors held by
 * RObject. Vectors come from allocate_vector and are filled afterwards; their strings go through
 * make_char_unprotected, whose result has no protection of its own. Allocation runs inside
 * safe_r_call, so an R error there surfaces as UnwindException and handles already built are
 * released as the stack unwinds.
 */
#include "r_edge/r_builders.hpp"

#include <cstring>

namespace vellumkite::r {

namespace {

std::string without_nul(std::string_view text) {
  std::string shown;
  // A NUL grows the text by one byte, so this reserve covers two of them without reallocating: the
  // three bytes a, NUL, b become the four characters a\0b.
  shown.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

SEXP mkchar_utf8(const char* data, std::size_t size) {
  return safe_r_call([&] { return Rf_mkCharLenCE(data, static_cast<int>(size), CE_UTF8); });
}

}  // namespace

RObject allocate_vector(SEXPTYPE type, std::size_t length) {
  return RObject(safe_r_call([&] { return Rf_allocVector(type, static_cast<R_xlen_t>(length)); }));
}

SEXP make_char_unprotected(std::string_view text) {
  if (text.empty()) return R_BlankString;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
    std::string shown = without_nul(text);
    return mkchar_utf8(shown.data(), shown.size());
  }
  return mkchar_utf8(text.data(), text.size());
}

RObject make_character_scalar(std::string_view text) {
  RObject vector = allocate_vector(STRSXP, 1);
  // The new string is unprotected until the vector holds it, so nothing that allocates may come
  // between these two steps.
  SEXP element = make_char_unprotected(text);
  safe_r_call([&] { SET_STRING_ELT(vector, 0, element); });
  return vector;
}

RObject make_character(const std::vector<std::string>& texts) {
  RObject vector = allocate_vector(STRSXP, texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SEXP element = make_char_unprotected(texts[i]);
    safe_r_call([&] { SET_STRING_ELT(vector, static_cast<R_xlen_t>(i), element); });
  }
  return vector;
}

RObject make_double_scalar(double value) {
  RObject vector = allocate_vector(REALSXP, 1);
  REAL(vector)[0] = value;
  return vector;
}

RObject make_logical_scalar(bool value) {
  RObject vector = allocate_vector(LGLSXP, 1);
  LOGICAL(vector)[0] = value ? 1 : 0;
  return vector;
}

RObject make_logicals(const std::vector<std::uint8_t>& flags) {
  RObject vector = allocate_vector(LGLSXP, flags.size());
  int* out = LOGICAL(vector);
  // A nonzero byte becomes 1, so flags 0, 2 give FALSE, TRUE and no NA can appear.
  for (std::size_t i = 0; i < flags.size(); ++i) out[i] = flags[i] ? 1 : 0;
  return vector;
}

RObject make_raw(const std::uint8_t* bytes, std::size_t size) {
  RObject vector = allocate_vector(RAWSXP, size);
  // With size 0 `bytes` may be null, which memcpy does not allow even for zero bytes.
  if (size > 0) std::memcpy(RAW(vector), bytes, size);
  return vector;
}

RObject make_list(const std::vector<RObject>& elements) {
  RObject list = allocate_vector(VECSXP, elements.size());
  safe_r_call([&] {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      SET_VECTOR_ELT(list, static_cast<R_xlen_t>(i), elements[i].get());
    }
  });
  return list;
}

RObject make_named_list(const std::vector<RObject>& elements,
                        const std::vector<std::string>& names) {
  RObject list = make_list(elements);
  RObject name_vector = make_character(names);
  // Names pair with elements by position; more names than elements makes R raise an error, which
  // leaves here as UnwindException.
  safe_r_call([&] { Rf_setAttrib(list, R_NamesSymbol, name_vector); });
  return list;
}

}  // namespace vellumkite::r
