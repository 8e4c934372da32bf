#include "components/lazy_texts.hpp"

#include <R_ext/Altrep.h>

#include <climits>
#include <cstring>
#include <new>

#include "components/column_strings.hpp"
#include "r_edge/r_builders.hpp"

namespace vellumkite::r {

namespace {

// What data1 holds, by form:
//   kInt64:   a raw vector of the int64 values;
//   kStrings: list(bytes, offsets), raw vectors; the offsets are uint64, one
//             more than the values, value i spanning [offsets[i], offsets[i+1]);
//   kCoded:   list(levels, codes, level_numbers), see coded_texts().
// data2 is R_NilValue while the vector is as it was made, a raw vector of one
// flag per value once an element was set to NA (the usual change: marking
// missing values), and the character vector itself once its strings are
// made; data1 is then R_NilValue, so that the decoded data can go.
enum class Form { kInt64 = 0, kStrings = 1, kCoded = 2 };

R_altrep_class_t lazy_classes[3];

R_altrep_class_t class_of(Form form) { return lazy_classes[static_cast<int>(form)]; }

// Apart from the call frame's: a method may run inside one of its calls.
SEXP method_unwind_token() {
  static SEXP token = detail::make_preserved_unwind_token();
  return token;
}

// The class methods are called by R, outside any call frame of ours. An R
// call that creates objects runs under the R API lock, and R's unwind (an
// allocation failure) only releases the lock on its way out: the method
// frames it passes own nothing. `fn` holds plain R calls only.
template <typename Fn>
SEXP locked_r_call(Fn& fn) {
  std::recursive_mutex& mutex = r_api_mutex();
  mutex.lock();
  SEXP result = R_UnwindProtect([](void* data) -> SEXP { return (*static_cast<Fn*>(data))(); }, &fn,
                                [](void* data, Rboolean jump) {
                                  if (jump == TRUE)
                                    static_cast<std::recursive_mutex*>(data)->unlock();
                                },
                                &mutex, method_unwind_token());
  SETCAR(method_unwind_token(), R_NilValue);
  mutex.unlock();
  return result;
}

SEXP make_char_in_method(const char* bytes, std::size_t size) {
  auto make = [&] { return Rf_mkCharLenCE(bytes, static_cast<int>(size), CE_UTF8); };
  return locked_r_call(make);
}

SEXP made_strings(SEXP x) {
  SEXP state = R_altrep_data2(x);
  return TYPEOF(state) == STRSXP ? state : nullptr;
}

bool set_to_na(SEXP x, R_xlen_t i) {
  SEXP state = R_altrep_data2(x);
  return TYPEOF(state) == RAWSXP && RAW(state)[i] != 0;
}

bool untouched(SEXP x) { return R_altrep_data2(x) == R_NilValue; }

const std::int64_t* int64_values(SEXP data) {
  return reinterpret_cast<const std::int64_t*>(RAW(data));
}

struct StringsData {
  const char* bytes;
  const std::uint64_t* offsets;
  R_xlen_t size;
};

StringsData strings_data(SEXP data) {
  SEXP bytes = VECTOR_ELT(data, 0);
  SEXP offsets = VECTOR_ELT(data, 1);
  return StringsData{reinterpret_cast<const char*>(RAW(bytes)),
                     reinterpret_cast<const std::uint64_t*>(RAW(offsets)),
                     XLENGTH(offsets) / static_cast<R_xlen_t>(sizeof(std::uint64_t)) - 1};
}

SEXP coded_levels(SEXP data) { return VECTOR_ELT(data, 0); }
const int* coded_codes(SEXP data) { return INTEGER(VECTOR_ELT(data, 1)); }
SEXP coded_numbers(SEXP data) { return VECTOR_ELT(data, 2); }

template <Form form>
R_xlen_t length_of(SEXP x) {
  if (SEXP made = made_strings(x)) return XLENGTH(made);
  SEXP data = R_altrep_data1(x);
  switch (form) {
    case Form::kInt64: return XLENGTH(data) / static_cast<R_xlen_t>(sizeof(std::int64_t));
    case Form::kStrings: return strings_data(data).size;
    case Form::kCoded: return XLENGTH(VECTOR_ELT(data, 1));
  }
  return 0;
}

template <Form form>
SEXP element(SEXP x, R_xlen_t i) {
  if (SEXP made = made_strings(x)) return STRING_ELT(made, i);
  if (set_to_na(x, i)) return NA_STRING;
  SEXP data = R_altrep_data1(x);
  switch (form) {
    case Form::kInt64: {
      char buffer[24];
      char* end = buffer + sizeof buffer;
      char* start = format_int64(int64_values(data)[i], end);
      return make_char_in_method(start, static_cast<std::size_t>(end - start));
    }
    case Form::kStrings: {
      StringsData strings = strings_data(data);
      std::uint64_t from = strings.offsets[i];
      return make_char_in_method(strings.bytes + from,
                                 static_cast<std::size_t>(strings.offsets[i + 1] - from));
    }
    case Form::kCoded: return STRING_ELT(coded_levels(data), coded_codes(data)[i]);
  }
  return NA_STRING;
}

bool never_stop() { return false; }

// Makes every string once, in the order that suits R's string table, and
// lets the decoded data go. May throw (UnwindException from R, bad_alloc).
template <Form form>
SEXP make_strings(SEXP x) {
  const R_xlen_t n = length_of<form>(x);
  RObject made = allocate_vector(STRSXP, static_cast<std::size_t>(n));
  SEXP data = R_altrep_data1(x);
  Status filled;
  switch (form) {
    case Form::kInt64:
      filled = fill_int64_texts(made, Int64Column{int64_values(data), static_cast<std::size_t>(n)},
                                never_stop);
      break;
    case Form::kStrings: {
      StringsData strings = strings_data(data);
      filled = fill_strings(
          made, StringColumn{strings.bytes, strings.offsets, static_cast<std::size_t>(n)},
          never_stop);
      break;
    }
    case Form::kCoded:
      safe_r_call([&] {
        SEXP levels = coded_levels(data);
        const int* codes = coded_codes(data);
        for (R_xlen_t i = 0; i < n; ++i) SET_STRING_ELT(made, i, STRING_ELT(levels, codes[i]));
      });
      break;
  }
  (void)filled;  // nothing stops it
  SEXP state = R_altrep_data2(x);
  safe_r_call([&] {
    if (TYPEOF(state) == RAWSXP) {
      const Rbyte* flags = RAW(state);
      for (R_xlen_t i = 0; i < n; ++i) {
        if (flags[i] != 0) SET_STRING_ELT(made, i, NA_STRING);
      }
    }
    R_set_altrep_data2(x, made);
    R_set_altrep_data1(x, R_NilValue);
  });
  return made.get();
}

// make_strings() from a method: R's unwind resumes, and any other fault is
// raised as an R error, once the C++ frames are gone.
template <Form form>
SEXP make_strings_in_method(SEXP x) {
  SEXP unwind = nullptr;
  bool out_of_memory = false;
  SEXP made = nullptr;
  try {
    made = make_strings<form>(x);
  } catch (const UnwindException& jump) {
    unwind = jump.token;
  } catch (...) {
    out_of_memory = true;
  }
  if (unwind != nullptr) R_ContinueUnwind(unwind);
  if (out_of_memory) Rf_error("cannot allocate memory for the strings of a character vector");
  return made;
}

template <Form form>
void* dataptr(SEXP x, Rboolean) {
  SEXP made = made_strings(x);
  if (made == nullptr) made = make_strings_in_method<form>(x);
  return const_cast<SEXP*>(STRING_PTR_RO(made));
}

const void* dataptr_or_null(SEXP x) {
  SEXP made = made_strings(x);
  return made == nullptr ? nullptr : static_cast<const void*>(STRING_PTR_RO(made));
}

template <Form form>
void set_element(SEXP x, R_xlen_t i, SEXP value) {
  SEXP made = made_strings(x);
  if (made == nullptr && value == NA_STRING) {
    // Missing values are marked without making any string.
    if (R_altrep_data2(x) == R_NilValue) {
      const R_xlen_t n = length_of<form>(x);
      auto allocate = [&] {
        SEXP flags = Rf_allocVector(RAWSXP, n);
        if (n > 0) std::memset(RAW(flags), 0, static_cast<std::size_t>(n));
        R_set_altrep_data2(x, flags);
        return flags;
      };
      locked_r_call(allocate);
    }
    RAW(R_altrep_data2(x))[i] = 1;
    return;
  }
  if (made == nullptr) made = make_strings_in_method<form>(x);
  std::lock_guard<std::recursive_mutex> lock(r_api_mutex());  // SET_STRING_ELT cannot jump
  SET_STRING_ELT(made, i, value);
}

// A copy shares the decoded data, which nothing writes, and has flags of its
// own; a vector whose strings are made is copied by R as any other.
template <Form form>
SEXP duplicate(SEXP x, Rboolean) {
  if (made_strings(x) != nullptr) return nullptr;
  auto copy = [&] {
    SEXP state = R_altrep_data2(x);
    SEXP flags = state == R_NilValue ? R_NilValue : Rf_duplicate(state);
    Rf_protect(flags);
    SEXP made = R_new_altrep(class_of(form), R_altrep_data1(x), flags);
    Rf_unprotect(1);
    return made;
  };
  return locked_r_call(copy);
}

// as.numeric() and as.integer() of int64 texts, from the numbers: the
// doubles R's parser gives for the texts (the nearest one beyond 2^53), and
// for integers R's NA and warning outside the integer range.
template <Form form>
SEXP coerce(SEXP x, int type) {
  if (type != REALSXP && type != INTSXP) return nullptr;
  if (made_strings(x) != nullptr) return nullptr;
  SEXP data = R_altrep_data1(x);
  const std::int64_t* numbers = nullptr;
  const int* codes = nullptr;
  if (form == Form::kInt64) {
    numbers = int64_values(data);
  } else {
    if (coded_numbers(data) == R_NilValue) return nullptr;
    numbers = int64_values(coded_numbers(data));
    codes = coded_codes(data);
  }
  const R_xlen_t n = length_of<form>(x);
  SEXP state = R_altrep_data2(x);
  const Rbyte* flags = TYPEOF(state) == RAWSXP ? RAW(state) : nullptr;
  auto allocate = [&] { return Rf_allocVector(static_cast<SEXPTYPE>(type), n); };
  SEXP out = locked_r_call(allocate);
  bool out_of_range = false;
  for (R_xlen_t i = 0; i < n; ++i) {
    const std::int64_t value = codes == nullptr ? numbers[i] : numbers[codes[i]];
    const bool missing = flags != nullptr && flags[i] != 0;
    if (type == REALSXP) {
      REAL(out)[i] = missing ? NA_REAL : static_cast<double>(value);
    } else if (missing) {
      INTEGER(out)[i] = NA_INTEGER;
    } else if (value > INT_MAX || value <= INT_MIN) {
      INTEGER(out)[i] = NA_INTEGER;
      out_of_range = true;
    } else {
      INTEGER(out)[i] = static_cast<int>(value);
    }
  }
  if (ATTRIB(x) != R_NilValue) {
    auto attributes = [&] {
      Rf_protect(out);
      SHALLOW_DUPLICATE_ATTRIB(out, x);
      Rf_unprotect(1);
      return out;
    };
    locked_r_call(attributes);
  }
  if (out_of_range) {
    Rf_protect(out);
    Rf_warning("NAs introduced by coercion to integer range");
    Rf_unprotect(1);
  }
  return out;
}

int no_na(SEXP x) { return untouched(x) ? 1 : 0; }

const char* form_name(Form form) {
  switch (form) {
    case Form::kInt64: return "int64 texts";
    case Form::kStrings: return "strings";
    case Form::kCoded: return "coded texts";
  }
  return "";
}

template <Form form>
Rboolean inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  const char* state = made_strings(x) != nullptr ? "made"
                      : untouched(x)             ? "untouched"
                                                 : "with NA set";
  Rprintf(" vellumkite lazy %s, %s (len=%lld)\n", form_name(form), state,
          static_cast<long long>(length_of<form>(x)));
  return TRUE;
}

template <Form form>
void set_methods(R_altrep_class_t made) {
  R_set_altrep_Length_method(made, length_of<form>);
  R_set_altrep_Duplicate_method(made, duplicate<form>);
  R_set_altrep_Inspect_method(made, inspect<form>);
  if constexpr (form != Form::kStrings) R_set_altrep_Coerce_method(made, coerce<form>);
  R_set_altvec_Dataptr_method(made, dataptr<form>);
  R_set_altvec_Dataptr_or_null_method(made, dataptr_or_null);
  R_set_altstring_Elt_method(made, element<form>);
  R_set_altstring_Set_elt_method(made, set_element<form>);
  R_set_altstring_No_NA_method(made, no_na);
}

RObject new_lazy(Form form, const RObject& data) {
  return RObject(safe_r_call([&] { return R_new_altrep(class_of(form), data, R_NilValue); }));
}

RObject raw_copy(const void* bytes, std::size_t size) {
  RObject raw = allocate_vector(RAWSXP, size);
  if (size > 0) std::memcpy(RAW(raw), bytes, size);
  return raw;
}

bool is_form(SEXP x, Form form) { return ALTREP(x) && R_altrep_inherits(x, class_of(form)); }

}  // namespace

void register_lazy_text_classes(DllInfo* dll) {
  // The library stays mapped once loaded, and so do these statics. When R
  // unloads it, R resets the methods of its classes, and vectors made before
  // would fail until loaded again; loaded again, the classes they hold get
  // their methods back instead of new classes being made beside them.
  static bool made = false;
  if (!made) {
    lazy_classes[0] = R_make_altstring_class("vellumkite_int64_texts", "vellumkite", dll);
    lazy_classes[1] = R_make_altstring_class("vellumkite_strings", "vellumkite", dll);
    lazy_classes[2] = R_make_altstring_class("vellumkite_coded_texts", "vellumkite", dll);
    // Made now, not in the first method that needs it.
    (void)method_unwind_token();
    made = true;
  }
  set_methods<Form::kInt64>(class_of(Form::kInt64));
  set_methods<Form::kStrings>(class_of(Form::kStrings));
  set_methods<Form::kCoded>(class_of(Form::kCoded));
}

RObject lazy_int64_texts(const std::int64_t* values, std::size_t count) {
  return new_lazy(Form::kInt64, raw_copy(values, count * sizeof(std::int64_t)));
}

RObject lazy_strings(const StringValues& values) {
  RObject bytes = raw_copy(values.bytes().data(), values.bytes().size());
  RObject offsets =
      raw_copy(values.offsets().data(), values.offsets().size() * sizeof(std::uint64_t));
  RObject data = make_list({bytes, offsets});
  return new_lazy(Form::kStrings, data);
}

RObject coded_texts(const RObject& levels, const RObject& codes, const RObject& level_numbers) {
  RObject data = make_list({levels, codes, level_numbers});
  return new_lazy(Form::kCoded, data);
}

bool mark_lazy_missing(SEXP x, const ValidityFlags& valid) {
  if (!is_form(x, Form::kInt64) && !is_form(x, Form::kStrings) && !is_form(x, Form::kCoded)) {
    return false;
  }
  if (!untouched(x)) return false;
  bool any_missing = false;
  for (std::uint8_t flag : valid) any_missing |= flag == 0;
  if (!any_missing) return true;
  RObject flags = allocate_vector(RAWSXP, valid.size());
  Rbyte* missing = RAW(flags);
  for (std::size_t i = 0; i < valid.size(); ++i) missing[i] = valid[i] == 0 ? 1 : 0;
  safe_r_call([&] { R_set_altrep_data2(x, flags); });
  return true;
}

bool read_lazy_int64(SEXP x, std::vector<std::int64_t>& out) {
  if (is_form(x, Form::kInt64) && untouched(x)) {
    SEXP data = R_altrep_data1(x);
    const std::size_t n = static_cast<std::size_t>(length_of<Form::kInt64>(x));
    out.assign(int64_values(data), int64_values(data) + n);
    return true;
  }
  if (is_form(x, Form::kCoded) && untouched(x)) {
    SEXP data = R_altrep_data1(x);
    if (coded_numbers(data) == R_NilValue) return false;
    const std::int64_t* numbers = int64_values(coded_numbers(data));
    const int* codes = coded_codes(data);
    const std::size_t n = static_cast<std::size_t>(length_of<Form::kCoded>(x));
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = numbers[codes[i]];
    return true;
  }
  return false;
}

bool read_lazy_strings(SEXP x, StringValues& out) {
  if (is_form(x, Form::kStrings) && untouched(x)) {
    StringsData strings = strings_data(R_altrep_data1(x));
    const std::size_t n = static_cast<std::size_t>(strings.size);
    out = StringValues();
    out.reserve(n, static_cast<std::size_t>(strings.offsets[n] - strings.offsets[0]));
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(
          std::string_view(strings.bytes + strings.offsets[i],
                           static_cast<std::size_t>(strings.offsets[i + 1] - strings.offsets[i])));
    }
    return true;
  }
  if (is_form(x, Form::kCoded) && untouched(x)) {
    SEXP data = R_altrep_data1(x);
    SEXP levels = coded_levels(data);
    const int* codes = coded_codes(data);
    const std::size_t n = static_cast<std::size_t>(length_of<Form::kCoded>(x));
    std::vector<std::string_view> texts(static_cast<std::size_t>(XLENGTH(levels)));
    std::size_t bytes = 0;
    for (std::size_t d = 0; d < texts.size(); ++d) {
      SEXP level = STRING_ELT(levels, static_cast<R_xlen_t>(d));
      texts[d] = std::string_view(R_CHAR(level), static_cast<std::size_t>(LENGTH(level)));
    }
    for (std::size_t i = 0; i < n; ++i) bytes += texts[static_cast<std::size_t>(codes[i])].size();
    out = StringValues();
    out.reserve(n, bytes);
    for (std::size_t i = 0; i < n; ++i) out.push_back(texts[static_cast<std::size_t>(codes[i])]);
    return true;
  }
  return false;
}

}  // namespace vellumkite::r
