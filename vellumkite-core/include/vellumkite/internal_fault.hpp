// Internal faults: broken invariants inside the library. They are the only
// C++ exceptions the library throws on purpose; the R call frame catches every
// exception leaving a routine body and turns it into an R error.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumkite {

class InternalFault : public std::runtime_error {
 public:
  InternalFault(const std::string& message, const char* file, int line)
      : std::runtime_error(message), file_(file), line_(line) {}
  const char* file() const { return file_; }
  int line() const { return line_; }

 private:
  const char* file_;
  int line_;
};

#define VK_FAULT(message) ::vellumkite::InternalFault((message), __FILE__, __LINE__)

// What the call frame reports for a caught exception: the fault's own text
// when it carries one, otherwise "User function panicked: " + the routine.
struct FaultReport {
  std::string message;
  std::string location;  // "file:line", or empty when the origin is unknown
};
FaultReport describe_fault(std::exception_ptr fault, std::string_view routine_name);

// The diagnostic switch: VELLUMKITE_FAULT_REPORT set to "1" or "true" (any
// letter case) also prints faults to standard error.
constexpr const char* kFaultReportVariable = "VELLUMKITE_FAULT_REPORT";
bool fault_report_enabled();
// Prints the report to standard error when the switch is on; silent otherwise.
void report_fault(const FaultReport& report);
// Installed once per process at load: keeps a fault that escapes everything
// from printing anything unless the switch is on.
void install_fault_hook();

}  // namespace vellumkite
