// The token parsers allocate nothing when they succeed. The count comes from
// replacing the global operator new, which changes every allocation of the
// executable it is linked into: this file is built into one of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "vellumkite/scalar_token.hpp"

namespace {

// Heap allocations made by this thread.
thread_local std::size_t allocations = 0;

}  // namespace

// GCC pairs the inlined malloc and free across the replaced operators and
// warns; the pairing is exactly what replacement intends.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The nothrow forms too (std::stable_sort uses them): otherwise they would
// come from the sanitizer's allocator and be freed by ours.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vellumkite {
namespace {

constexpr LeadingPlus kPlus = LeadingPlus::kAccepted;
constexpr LeadingPlus kNoPlus = LeadingPlus::kRejected;

TEST(ParseTokens, AllocateNothingOnSuccess) {
  const std::string long_token = "9007199254740993." + std::string(800, '0') + "1";
  const std::size_t before = allocations;
  double sum = parse_float64(long_token, kNoPlus).value() +
               parse_float64("-1e-400", kNoPlus).value() + parse_float64("1.5e10", kPlus).value() +
               parse_float64("1.2345678901234567e200", kNoPlus).value() +
               static_cast<double>(parse_int64("-9223372036854775808", kNoPlus).value()) +
               (parse_bool("true").value() ? 1.0 : 0.0);
  EXPECT_EQ(allocations, before);
  EXPECT_NE(sum, 0.0);
}

}  // namespace
}  // namespace vellumkite
