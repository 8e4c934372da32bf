#include "frame/fault_report.hpp"

#include <cstdlib>

#include "r_edge/r_api.hpp"
#include "vellumkite/internal_fault.hpp"

namespace vellumkite::r {

FaultReport describe_fault(std::exception_ptr fault, std::string_view routine_name) {
  FaultReport report;
  try {
    std::rethrow_exception(fault);
  } catch (const InternalFault& internal) {
    report.message = internal.what();
    report.location = std::string(internal.file()) + ":" + std::to_string(internal.line());
  } catch (const std::exception& other) {
    report.message = other.what();
  } catch (...) {
  }
  if (report.message.empty()) {
    report.message = "User function panicked: " + std::string(routine_name);
  }
  return report;
}

bool fault_report_enabled() {
  // Read at every fault, not once at load, so that Sys.setenv() in a running
  // session takes effect.
  const char* value = std::getenv(kFaultReportVariable);
  if (value == nullptr) return false;
  std::string text(value);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text == "1" || text == "true";
}

void report_fault(const FaultReport& report) {
  if (!fault_report_enabled()) return;
  // Both texts go as data: a percent sign in a message is shown unchanged.
  REprintf("vellumkite internal fault: %s (at %s)\n", report.message.c_str(),
           report.location.empty() ? "unknown location" : report.location.c_str());
}

}  // namespace vellumkite::r
