// A file held open by the test process (Windows only).
#pragma once

#include <windows.h>

#include <string>

namespace pointside::testing {

// Another opener of a file, holding it while a test runs: to the program, a
// second process's hold on it.
class Holder {
 public:
  Holder(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace pointside::testing
