// What the call frame tells about an internal fault: the R error's text, and
// the optional console report for developers.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vellumkite::r {

struct FaultReport {
  std::string message;   // the fault's own text, or "User function panicked: " + routine
  std::string location;  // "file:line", or empty when the origin is unknown
};

/// Describes the exception `fault` that escaped the body of `routine_name`.
FaultReport describe_fault(std::exception_ptr fault, std::string_view routine_name);

/// The diagnostic switch: VELLUMKITE_FAULT_REPORT set to "1" or "true" (any
/// letter case) also prints faults to R's error console.
constexpr const char* kFaultReportVariable = "VELLUMKITE_FAULT_REPORT";
bool fault_report_enabled();

/// Prints the report through REprintf when the switch is on; silent otherwise.
void report_fault(const FaultReport& report);

}  // namespace vellumkite::r
