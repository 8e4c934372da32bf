#include "frame/call_frame.hpp"

#include <new>
#include <string>

#include "frame/fault_report.hpp"

namespace vellumkite::r {

namespace {

std::string& last_error_buffer() {
  static std::string buffer;
  return buffer;
}

// R strings end at the first NUL: cut the message there instead of letting
// R complain about it.
void store_last_error(std::string_view message) {
  std::string& buffer = last_error_buffer();
  if (message.data() != buffer.data()) buffer.assign(message.data(), message.size());
  std::size_t nul = buffer.find('\0');
  if (nul != std::string::npos) buffer.resize(nul);
}

}  // namespace

[[noreturn]] void raise_r_error(std::string_view message) {
  store_last_error(message);
  detail::raise_last_error();
}

namespace detail {

[[noreturn]] void raise_last_error() { Rf_error("%s", last_error_buffer().c_str()); }

SEXP absorb_exception(std::exception_ptr fault, const char* routine_name) {
  try {
    std::rethrow_exception(fault);
  } catch (const UnwindException& jump) {
    return jump.token;
  } catch (const ArgumentError& shape) {
    store_last_error(shape.what());
    return nullptr;
  } catch (const std::bad_alloc&) {
    // Every block the body held is free again by now, so the short text
    // below can be made; the fault hook is not asked, nothing is wrong
    // with the library.
    try {
      store_last_error(std::string(routine_name) +
                       ": memory ran out (the native library could not allocate what the "
                       "call needed)");
    } catch (...) {
      last_error_buffer().clear();
    }
    return nullptr;
  } catch (...) {
  }
  try {
    FaultReport report = describe_fault(fault, routine_name);
    report_fault(report);
    store_last_error(report.message);
  } catch (...) {
    // Not even the report could be built (memory is exhausted): fall back to
    // a text that needs no allocation beyond what the buffer already has.
    last_error_buffer().clear();
  }
  return nullptr;
}

}  // namespace detail
}  // namespace vellumkite::r
