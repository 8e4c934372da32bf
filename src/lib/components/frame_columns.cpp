/*
 * Turns decoded vector components into the columns of an R data frame. read_frame_request() checks
 * the R request and maps its form names to the enum; frame_columns_to_r() then walks components
 * and forms in step, and column_in_form() picks the converter for each pair. A converter that
 * cannot hold the values answers nil, and the column then falls back to component_to_r().
 * Mismatches between request and components throw a fault, while failures of the data itself come
 * back as a Result.
 */
#include "components/frame_columns.hpp"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "components/component_to_r.hpp"
#include "components/text_vectors.hpp"
#include "frame/option_readers.hpp"
#include "r_edge/r_builders.hpp"
#include "vellumkite/internal_fault.hpp"

namespace vellumkite::r {

namespace {

using Form = FrameRequest::Form;

struct FormName {
  std::string_view name;
  Form form;
};

// These spellings are matched exactly, case included, against what R sends in forms.
constexpr FormName kFormNames[] = {
    {"double", Form::kDouble},       {"integer", Form::kInteger}, {"logical", Form::kLogical},
    {"character", Form::kCharacter}, {"codes", Form::kCodes},     {"skip", Form::kSkip},
    {"component", Form::kComponent},
};

// An NA name reads as the text "NA", matches no entry and so throws like any unknown form.
Form form_named(SEXP name) {
  std::string_view text(R_CHAR(name), static_cast<std::size_t>(LENGTH(name)));
  for (const FormName& known : kFormNames) {
    if (known.name == text) return known.form;
  }
  throw VK_FAULT("unknown frame column form");
}

// int64 values from 2^53 on in magnitude: 2^53 itself is exact, and what
// lies beyond has no exact double.
constexpr std::int64_t kExactDoubleLimit = std::int64_t{1} << 53;

// Only rows flagged invalid become NA_REAL; a valid NaN is passed on as it stands.
RObject doubles(const Float64Values& values, const ValidityFlags& valid) {
  RObject out = allocate_vector(REALSXP, values.size());
  double* x = REAL(out);
  for (std::size_t i = 0; i < values.size(); ++i) x[i] = valid[i] != 0 ? values[i] : NA_REAL;
  return out;
}

// int64 values as R numbers of `type` (doubles or integers), NA where not
// valid; nil when a valid value lies outside [least, most], the values
// that type holds exactly (INT_MIN is R's NA integer). One pass converts
// and checks, without a branch that would keep it from being vectorised:
// a value outside is rare, and its vector is then dropped.
template <typename Number>
RObject int64_numbers(const Int64Values& values, const ValidityFlags& valid, SEXPTYPE type,
                      std::int64_t least, std::int64_t most, Number missing,
                      Number* (*data)(SEXP)) {
  RObject out = allocate_vector(type, values.size());
  Number* x = data(out);
  bool outside = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool present = valid[i] != 0;
    // The plain & evaluates both sides, which keeps the loop free of branches. It also means that
    // whatever number lies behind an invalid row never counts as outside.
    outside |= present & (values[i] < least || values[i] > most);
    x[i] = present ? static_cast<Number>(values[i]) : missing;
  }
  return outside ? RObject() : out;
}

// Both limits are inclusive: 9007199254740992 (2^53) is kept, while one valid 9007199254740993
// makes the whole column nil.
RObject int64_doubles(const Int64Values& values, const ValidityFlags& valid) {
  return int64_numbers<double>(values, valid, REALSXP, -kExactDoubleLimit, kExactDoubleLimit,
                               NA_REAL, REAL);
}

// The lowest value accepted is -2147483647, since -2147483648 would read as NA in R.
RObject int64_integers(const Int64Values& values, const ValidityFlags& valid) {
  return int64_numbers<int>(values, valid, INTSXP, std::int64_t{INT_MIN} + 1, INT_MAX, NA_INTEGER,
                            INTEGER);
}

// R stores logicals as ints, so the values are widened one by one, with any nonzero value becoming
// 1.
RObject logicals(const BoolValues& values, const ValidityFlags& valid) {
  RObject out = allocate_vector(LGLSXP, values.size());
  int* x = LOGICAL(out);
  for (std::size_t i = 0; i < values.size(); ++i) {
    x[i] = valid[i] != 0 ? (values[i] != 0 ? 1 : 0) : NA_LOGICAL;
  }
  return out;
}

Result<RObject> texts(const LogicalComponent& component, bool lazy) {
  RObject out;
  if (const StringValues* strings = std::get_if<StringValues>(&component.values)) {
    VK_ASSIGN_OR_RETURN(out, lazy ? strings_vector(*strings) : made_strings_vector(*strings));
  } else if (const Int64Values* numbers = std::get_if<Int64Values>(&component.values)) {
    VK_ASSIGN_OR_RETURN(out,
                        lazy ? int64_texts_vector(*numbers) : made_int64_texts_vector(*numbers));
  } else {
    throw VK_FAULT("a character frame column from a component of neither texts nor int64");
  }
  // The makers above are given the values alone, so missing rows become NA only in this step.
  mark_missing_texts(out, component.valid);
  return out;
}

// The returned reference points into the component, which must outlive its use.
template <typename Values>
const Values& values_as(const LogicalComponent& component) {
  const Values* values = std::get_if<Values>(&component.values);
  if (values == nullptr) throw VK_FAULT("a frame column form that its component's type lacks");
  return *values;
}

// The column in its form, or nil where the component does not fit it.
Result<RObject> column_in_form(const LogicalComponent& component, Form form, bool lazy) {
  if (component.kind != ComponentKind::kVector) throw VK_FAULT("a frame column of a matrix");
  switch (form) {
    case Form::kDouble:
      if (component.logical_type() == LogicalType::kInt64) {
        return int64_doubles(values_as<Int64Values>(component), component.valid);
      }
      return doubles(values_as<Float64Values>(component), component.valid);
    case Form::kInteger: return int64_integers(values_as<Int64Values>(component), component.valid);
    case Form::kLogical: return logicals(values_as<BoolValues>(component), component.valid);
    case Form::kCharacter: return texts(component, lazy);
    case Form::kCodes: return text_codes(values_as<StringValues>(component), component.valid);
    // Both give nil; the caller tells them apart by the form, leaving a skipped column NULL and
    // converting the other.
    case Form::kSkip:
    case Form::kComponent: return RObject();
  }
  return RObject();
}

}  // namespace

FrameRequest read_frame_request(SEXP request) {
  Result<SEXP> forms = get_field(request, "forms");
  Result<SEXP> lazy = get_field(request, "lazy");
  // The ok() tests come first because value() may be read only from a field that was found.
  if (!forms.ok() || TYPEOF(forms.value()) != STRSXP || !lazy.ok() ||
      TYPEOF(lazy.value()) != LGLSXP || XLENGTH(lazy.value()) != 1) {
    throw VK_FAULT("a frame request other than list(forms, lazy)");
  }
  FrameRequest read;
  for (R_xlen_t i = 0; i < XLENGTH(forms.value()); ++i) {
    read.forms.push_back(form_named(STRING_ELT(forms.value(), i)));
  }
  // An NA here compares unequal to TRUE and so counts as not lazy.
  read.lazy = LOGICAL(lazy.value())[0] == TRUE;
  return read;
}

Result<RObject> frame_columns_to_r(std::vector<LogicalComponent>&& components,
                                   const FrameRequest& request) {
  if (request.forms.size() != components.size()) {
    throw VK_FAULT("a frame request of another number of columns");
  }
  // Every component is checked before the first is converted, so an unrepresentable text in the
  // last column fails before any R vector is made.
  for (const LogicalComponent& component : components) VK_TRY(check_representable(component));
  // Taken before the loop, which empties each component as it goes.
  const std::size_t rows = components.empty() ? 0 : value_count(components.front().values);
  std::vector<RObject> columns;
  std::vector<std::string> names;
  columns.reserve(components.size());
  names.reserve(components.size());
  for (std::size_t j = 0; j < components.size(); ++j) {
    LogicalComponent& component = components[j];
    const Form form = request.forms[j];
    VK_ASSIGN_OR_RETURN(RObject column, column_in_form(component, form, request.lazy));
    // Nil means the values did not fit, or that the component form was asked for. column_in_form()
    // only reads the component, so it is still whole here.
    if (column.get() == R_NilValue && form != Form::kSkip) {
      VK_ASSIGN_OR_RETURN(column, component_to_r(component));
    }
    columns.push_back(std::move(column));
    // The name can be moved out only now, after the fallback above has had its use of the
    // component.
    names.push_back(std::move(component.name));
    // As in components_to_r(): the decoded data and its R form are never
    // both held for more than one column.
    component = LogicalComponent();
  }
  // The row count travels separately because a list whose columns are all skipped, and thus NULL,
  // has no length to read it from. As a double it can exceed the integer range.
  return make_named_list(
      {make_named_list(columns, names), make_double_scalar(static_cast<double>(rows))},
      {"columns", "rows"});
}

}  // namespace vellumkite::r
