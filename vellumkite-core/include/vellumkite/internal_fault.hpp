// Internal faults: broken invariants inside the library. They are the only
// C++ exceptions the library throws on purpose; the host's call frame catches
// every exception leaving a routine body and reports it.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace vellumkite
