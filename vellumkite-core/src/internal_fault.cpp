/*
 * Turns a captured exception into a message and a location and, if an environment variable allows
 * it, prints them to stderr; the terminate handler does both before it aborts.
 */
#include "vellumkite/internal_fault.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace vellumkite {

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
  // Still empty after a throw outside std::exception, such as an int, or after an empty what();
  // the routine name then identifies the fault.
  if (report.message.empty()) {
    report.message = "User function panicked: " + std::string(routine_name);
  }
  return report;
}

bool fault_report_enabled() {
  const char* value = std::getenv(kFaultReportVariable);
  if (value == nullptr) return false;
  std::string text(value);
  // Lowers ASCII letters only, so TRUE and True count as true, while "yes" or an empty value
  // leaves reporting off.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text == "1" || text == "true";
}

void report_fault(const FaultReport& report) {
  if (!fault_report_enabled()) return;
  std::fprintf(stderr, "vellumkite internal fault: %s (at %s)\n", report.message.c_str(),
               report.location.empty() ? "unknown location" : report.location.c_str());
  std::fflush(stderr);
}

namespace {

[[noreturn]] void on_terminate() {
  // Null when terminate was called with no exception being handled; then only the abort remains.
  if (std::exception_ptr fault = std::current_exception()) {
    report_fault(describe_fault(fault, "unknown routine"));
  }
  std::abort();
}

}  // namespace

void install_fault_hook() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::set_terminate(on_terminate);
}

}  // namespace vellumkite
