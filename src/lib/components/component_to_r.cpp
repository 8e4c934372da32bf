/*
 * Builds the classed R lists that represent decoded components. For a whole batch, every component
 * is first checked for text that R strings cannot hold, so such a failure comes before any R
 * vector is made. Each component then gets its values vector and a list whose fields depend on its
 * kind, and its decoded data is released before the next one is converted. One ValidityVectors
 * object lives through the batch, which is what lets columns share their flags. Converting a
 * single component does not include the text check; that is a separate call.
 */
#include "components/component_to_r.hpp"

#include <cstring>
#include <string_view>

#include "components/conversion_messages.hpp"
#include "components/text_vectors.hpp"
#include "r_edge/r_builders.hpp"
#include "vellumkite/hash_mixer.hpp"

namespace vellumkite::r {

namespace {

// Turns each row of the message list into a string constant named by the row's id; the category
// and place are not used here.
#define VK_CONVERSION_MESSAGE_TEXT(id, category, place, text) constexpr const char* id = text;
namespace message {
// The namespace keeps the constant embedded_nul apart from the function of that name below.
VK_CONVERSION_MESSAGE_LIST(VK_CONVERSION_MESSAGE_TEXT)
}  // namespace message
#undef VK_CONVERSION_MESSAGE_TEXT

Failure embedded_nul() { return Failure::decode(message::embedded_nul); }

// R raises an error when asked to make a string with a NUL inside, so such text has to be found
// beforehand.
bool holds_nul(std::string_view text) {
  return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

RObject doubles_of(const std::vector<double>& values) {
  RObject vector = allocate_vector(REALSXP, values.size());
  // An empty vector may have a null data pointer, which memcpy does not accept even for zero
  // bytes.
  if (!values.empty()) std::memcpy(REAL(vector), values.data(), values.size() * sizeof(double));
  return vector;
}

// R has no 64-bit integer vector, so offsets and indices travel as doubles, which represent every
// integer exactly up to 2^53.
RObject doubles_of(const std::vector<std::uint64_t>& values) {
  RObject vector = allocate_vector(REALSXP, values.size());
  double* out = REAL(vector);
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = static_cast<double>(values[i]);
  return vector;
}

Result<RObject> values_of(const ComponentValues& values) {
  switch (logical_type_of(values)) {
    case LogicalType::kFloat64: return doubles_of(std::get<std::vector<double>>(values));
    case LogicalType::kInt64: return int64_texts_vector(std::get<Int64Values>(values));
    case LogicalType::kString: return strings_vector(std::get<StringValues>(values));
    case LogicalType::kBool: return make_logicals(std::get<BoolValues>(values));
  }
  return RObject();
}

// Components with the same validity flags share one R vector: a decode in
// which every value is present then holds one vector of flags, not one per
// column. R counts the references, so a caller who changes one copies it
// first, as with any shared R value.
class ValidityVectors {
 public:
  // Looks through the vectors made so far and adds a new one only when none matches. The hash
  // rules out most candidates cheaply; the full comparison is still needed because different flags
  // can have equal hashes. Sharing reaches as far as this object does: two columns with flags 1,
  // 1, 0 get the same R vector only if both ask the same instance.
  RObject of(const ValidityFlags& flags) {
    const std::uint64_t hash = hash_of(flags);
    for (const Made& made : made_) {
      if (made.hash == hash && same_flags(made.vector, flags)) return made.vector;
    }
    made_.push_back(Made{hash, make_logicals(flags)});
    return made_.back().vector;
  }

 private:
  struct Made {
    std::uint64_t hash;
    RObject vector;
  };

  static std::uint64_t hash_of(const ValidityFlags& flags) {
    // An empty vector may have no storage at all.
    if (flags.empty()) return 0;
    return hash_bytes(reinterpret_cast<const char*>(flags.data()), flags.size());
  }

  // R holds each flag as an int and the component as a byte, so the two are compared element by
  // element rather than as memory.
  static bool same_flags(SEXP vector, const ValidityFlags& flags) {
    if (static_cast<std::size_t>(XLENGTH(vector)) != flags.size()) return false;
    const int* held = LOGICAL_RO(vector);
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (held[i] != (flags[i] ? 1 : 0)) return false;
    }
    return true;
  }

  std::vector<Made> made_;
};

// Elements and names are parallel: each element pushed needs its name at the same position. The
// names are the ones component_from_r looks up, so a change here needs the same change there.
RObject component_list(const LogicalComponent& component, const RObject& values,
                       ValidityVectors& validity) {
  std::vector<RObject> elements = {
      make_character_scalar(component.name),
      make_character_scalar(component_kind_name(component.kind)),
      make_character_scalar(logical_type_name(component.logical_type()))};
  std::vector<std::string> names = {"name", "kind", "logical_type"};
  switch (component.kind) {
    case ComponentKind::kVector:
      elements.push_back(values);
      elements.push_back(validity.of(component.valid));
      names.insert(names.end(), {"values", "valid"});
      break;
    case ComponentKind::kDenseMatrix:
      elements.push_back(make_double_scalar(static_cast<double>(component.rows)));
      elements.push_back(make_double_scalar(static_cast<double>(component.columns)));
      elements.push_back(values);
      elements.push_back(validity.of(component.valid));
      names.insert(names.end(), {"rows", "columns", "values", "valid"});
      break;
    case ComponentKind::kSparseMatrix:
      elements.push_back(make_double_scalar(static_cast<double>(component.rows)));
      elements.push_back(make_double_scalar(static_cast<double>(component.columns)));
      elements.push_back(doubles_of(component.row_offsets));
      elements.push_back(doubles_of(component.column_indices));
      elements.push_back(values);
      names.insert(names.end(), {"rows", "columns", "row_offsets", "column_indices", "values"});
      break;
  }
  RObject list = make_named_list(elements, names);
  RObject class_name = make_character_scalar("vellumkite_logical_component");
  // Setting an attribute may allocate and so may jump out of R. The class name is made beforehand,
  // which leaves the protected call with nothing of its own to destroy.
  safe_r_call([&] { Rf_setAttrib(list, R_ClassSymbol, class_name); });
  return list;
}

}  // namespace

Status check_representable(const LogicalComponent& component) {
  if (holds_nul(component.name)) return embedded_nul();
  if (const StringValues* strings = std::get_if<StringValues>(&component.values)) {
    // One scan of the contiguous bytes covers every value, valid or not.
    if (holds_nul(strings->bytes())) return embedded_nul();
    // R strings hold at most 2^31 - 1 bytes; only a huge column can break it.
    if (strings->bytes().size() > static_cast<std::size_t>(INT32_MAX)) {
      for (std::size_t i = 0; i < strings->size(); ++i) {
        if ((*strings)[i].size() > static_cast<std::size_t>(INT32_MAX)) {
          return Failure::decode(message::string_too_long);
        }
      }
    }
  }
  return Status();
}

Result<RObject> component_to_r(const LogicalComponent& component) {
  VK_ASSIGN_OR_RETURN(RObject values, values_of(component.values));
  ValidityVectors validity;
  return component_list(component, values, validity);
}

// Uses up the caller's vector: converted components are left blank in it, also when a later one
// fails.
Result<RObject> components_to_r(std::vector<LogicalComponent>&& components) {
  for (const LogicalComponent& component : components) VK_TRY(check_representable(component));
  std::vector<RObject> lists;
  lists.reserve(components.size());
  ValidityVectors validity;
  for (LogicalComponent& component : components) {
    VK_ASSIGN_OR_RETURN(RObject values, values_of(component.values));
    lists.push_back(component_list(component, values, validity));
    // R holds a copy of everything now: the decoded data and its R form are
    // never both held for more than one component.
    component = LogicalComponent();
  }
  return make_list(lists);
}

}  // namespace vellumkite::r
