// Result<T>: a value or one Failure. The first failure ends an operation, so
// there is no accumulation and no partially filled result.
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "vellumkite/failure.hpp"

namespace vellumkite {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    assert(ok());
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    assert(ok());
    return std::move(*std::get_if<0>(&state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  const Failure& failure() const& {
    assert(!ok());
    return *std::get_if<1>(&state_);
  }
  Failure&& failure() && {
    assert(!ok());
    return std::move(*std::get_if<1>(&state_));
  }

 private:
  std::variant<T, Failure> state_;
};

/// Success carries nothing; a failure carries the Failure. Hot loops return
/// a success per field, so it is one flag with no Failure to build or destroy.
class [[nodiscard]] Status {
 public:
  // User-provided, so that Status() sets the flag alone instead of first
  // zeroing the whole object, as value-initialization would.
  Status() noexcept {}
  Status(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const& {
    assert(!ok());
    return *failure_;
  }
  Failure&& failure() && {
    assert(!ok());
    return std::move(*failure_);
  }

 private:
  std::optional<Failure> failure_;
};

}  // namespace vellumkite

/// Early return of a failed Status or Result from a function that returns
/// Status or Result<U>.
#define VK_TRY(expr)                                                      \
  do {                                                                    \
    auto vk_try_result_ = (expr);                                         \
    if (!vk_try_result_.ok()) return std::move(vk_try_result_).failure(); \
  } while (false)

/// Declares or assigns `lhs` from the value of a Result, or returns its
/// failure: `VK_ASSIGN_OR_RETURN(auto rows, read_dimension(list, "rows"));`
#define VK_ASSIGN_OR_RETURN(lhs, expr) \
  VK_ASSIGN_OR_RETURN_IMPL(VK_RESULT_CONCAT(vk_result_, __LINE__), lhs, expr)
#define VK_ASSIGN_OR_RETURN_IMPL(result, lhs, expr)     \
  auto result = (expr);                                 \
  if (!result.ok()) return std::move(result).failure(); \
  lhs = std::move(result).value()
#define VK_RESULT_CONCAT_INNER(a, b) a##b
#define VK_RESULT_CONCAT(a, b) VK_RESULT_CONCAT_INNER(a, b)
