// What the tests ask of the system they run on: a shell for the tools that
// write and judge fixtures (gzip, bzip2, sha256sum), the count of open file
// descriptors, the resident memory and pages that fault when touched. On
// Windows the shell is started directly, as VELLUMKITE_TEST_SHELL (default
// sh): make test-windows runs the suite under wine, which starts the host's
// /bin/sh. (wine passes no VK_* variable on to Windows programs.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>

// After windows.h, whose types it uses.
#include <psapi.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#endif

namespace vellumkite::testing {

// Runs `command` (no double quotes in it) with the POSIX shell; its exit
// status, 0 on success.
inline int run_shell(const std::string& command) {
#ifdef _WIN32
  // wine neither waits for a host program nor hands back its exit status:
  // the shell writes the status into a file, renamed into place when
  // complete, which is waited for. The file is named by the process, so
  // that test binaries side by side keep theirs apart.
  std::filesystem::create_directories(VK_TEST_TMPDIR);
  const std::string status_file =
      std::string(VK_TEST_TMPDIR) + "/shell-status-" + std::to_string(GetCurrentProcessId());
  const char* shell = std::getenv("VELLUMKITE_TEST_SHELL");
  std::string line = std::string(shell && *shell ? shell : "sh") + " -c \"(" + command +
                     "); echo $? > '" + status_file + ".part' && mv '" + status_file + ".part' '" +
                     status_file + "'\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int waited = 0; !std::filesystem::exists(status_file) && waited < 600000; waited += 10) {
    Sleep(10);
  }
  int status = -1;
  std::ifstream(status_file) >> status;
  std::filesystem::remove(status_file);
  return status;
#else
  return std::system(command.c_str());
#endif
}

inline std::size_t open_descriptor_count() {
#ifdef _WIN32
  // The C runtime's own table, probed slot by slot; a free slot is an
  // invalid parameter, which must not end the test.
  _invalid_parameter_handler previous = _set_invalid_parameter_handler(
      [](const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {});
  std::size_t count = 0;
  for (int fd = 0; fd < 2048; ++fd) count += _get_osfhandle(fd) != -1;
  _set_invalid_parameter_handler(previous);
  return count;
#else
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
#endif
}

// 0 where the system does not say.
inline std::size_t resident_bytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
#else
  long pages_total = 0;
  long pages_resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
  std::fclose(statm);
  return static_cast<std::size_t>(pages_resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Tells apart the folders of test binaries that CTest runs side by side.
inline std::string process_tag() {
#ifdef _WIN32
  return std::to_string(GetCurrentProcessId());
#else
  return std::to_string(::getpid());
#endif
}

// Bytes that end where an unreadable page begins, so that touching one byte
// past them faults. ISA-L's assembly is out of the sanitizers' sight.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t capacity)
      : page_(page_size()), pages_((capacity + page_ - 1) / page_) {
    const std::size_t size = (pages_ + 1) * page_;
#ifdef _WIN32
    base_ = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous;
    if (!base_ || !VirtualProtect(base_ + pages_ * page_, page_, PAGE_NOACCESS, &previous)) {
      std::abort();
    }
#else
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = static_cast<std::uint8_t*>(mapped);
    if (mapped == MAP_FAILED || mprotect(base_ + pages_ * page_, page_, PROT_NONE) != 0) {
      std::abort();
    }
#endif
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  ~GuardedBuffer() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, (pages_ + 1) * page_);
#endif
  }

  // The last `size` bytes before the guard page.
  std::uint8_t* tail(std::size_t size) { return base_ + pages_ * page_ - size; }

 private:
  static std::size_t page_size() {
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
  }

  std::size_t page_;
  std::size_t pages_;
  std::uint8_t* base_ = nullptr;
};

}  // namespace vellumkite::testing
