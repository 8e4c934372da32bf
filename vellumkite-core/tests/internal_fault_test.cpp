/*
 * Checks how a thrown exception becomes a fault report, and which values of an environment
 * variable switch fault reporting on.
 */
#include "vellumkite/internal_fault.hpp"

#include <gtest/gtest.h>

#include <new>

namespace vellumkite {
namespace {

template <typename Thrower>
FaultReport report_of(Thrower thrower) {
  try {
    thrower();
  } catch (...) {
    // std::current_exception() holds the exception only while it is being handled, so the report
    // is made inside the handler.
    return describe_fault(std::current_exception(), "vk_decode");
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

TEST(InternalFaultTest, ReportsTheFaultsOwnTextOrNamesTheRoutine) {
  FaultReport internal = report_of([] { throw VK_FAULT("broken invariant"); });
  EXPECT_EQ(internal.message, "broken invariant");
  EXPECT_NE(internal.location.find("internal_fault_test.cpp:"), std::string::npos);

  EXPECT_EQ(report_of([] { throw std::bad_alloc(); }).message, "std::bad_alloc");
  // An exception with empty text, like a thrown value that is no std::exception, falls back to
  // naming the routine passed to describe_fault.
  EXPECT_EQ(report_of([] { throw std::runtime_error(""); }).message,
            "User function panicked: vk_decode");
  EXPECT_EQ(report_of([] { throw 42; }).message, "User function panicked: vk_decode");
}

TEST(InternalFaultTest, ReportSwitchAcceptsOneOrTrueInAnyCase) {
  const struct {
    const char* value;
    bool enabled;
  } cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {"True", true},
               {"0", false}, {"yes", false}, {"", false}, {" 1", false}};
  for (const auto& c : cases) {
    setenv(kFaultReportVariable, c.value, 1);
    EXPECT_EQ(fault_report_enabled(), c.enabled) << c.value;
  }
  // Covers the unset variable, and leaves none behind for later tests.
  unsetenv(kFaultReportVariable);
  EXPECT_FALSE(fault_report_enabled());
}

}  // namespace
}  // namespace vellumkite
