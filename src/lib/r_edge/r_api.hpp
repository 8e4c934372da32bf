// The one door to R's C API. Every call that may long-jump (allocation,
// errors) goes through safe_r_call, so that a jump out of R becomes a C++
// exception inside our frames and every destructor still runs.
#pragma once

#define R_NO_REMAP
#define STRICT_R_HEADERS
#include <R.h>
#include <Rinternals.h>

#include <csetjmp>
#include <mutex>
#include <utility>

namespace vellumkite::r {

// Carries R's continuation token from the jump site to the call frame, which
// resumes R's unwind once the C++ stack is clean.
struct UnwindException {
  SEXP token;
};

// Process-wide, re-entrant: nested R API use within one call does not block.
std::recursive_mutex& r_api_mutex();

namespace detail {

// A continuation token for R_UnwindProtect, made and preserved for the life
// of the process (R only stores the continuation in it).
SEXP make_preserved_unwind_token();
SEXP unwind_token();

template <typename Fn>
SEXP run_protected(Fn& fn) {
  std::jmp_buf jump_buffer;
  if (setjmp(jump_buffer)) {
    throw UnwindException{unwind_token()};
  }
  SEXP result = R_UnwindProtect([](void* data) -> SEXP { return (*static_cast<Fn*>(data))(); }, &fn,
                                [](void* buffer, Rboolean jump) {
                                  if (jump == TRUE)
                                    std::longjmp(*static_cast<std::jmp_buf*>(buffer), 1);
                                },
                                &jump_buffer, unwind_token());
  // Do not keep the last result alive through the token.
  SETCAR(unwind_token(), R_NilValue);
  return result;
}

}  // namespace detail

// Runs `fn` (plain R API calls only, no C++ objects with destructors inside)
// under the R API lock and R_UnwindProtect. `fn` returns a SEXP or nothing.
template <typename Fn>
auto safe_r_call(Fn&& fn) {
  std::lock_guard<std::recursive_mutex> lock(r_api_mutex());
  using Out = decltype(fn());
  if constexpr (std::is_void_v<Out>) {
    auto wrapped = [&]() -> SEXP {
      fn();
      return R_NilValue;
    };
    detail::run_protected(wrapped);
  } else {
    auto wrapped = [&]() -> SEXP { return fn(); };
    return detail::run_protected(wrapped);
  }
}

}  // namespace vellumkite::r
