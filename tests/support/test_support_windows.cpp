// The test helpers on Windows: processes through CreateProcessA, scratch
// directories under the system's temporary directory.
#include "support/test_support.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "textio/iocode.h"

namespace pointside::testing {

std::string OwnFileName() {
  char path[MAX_PATH + 1];
  DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
  return std::filesystem::path(std::string(path, length)).filename().string();
}

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::ostringstream name;
    name << "pointside-" << ::GetCurrentProcessId() << "-" << ::GetTickCount() << "-" << counter++;
    const std::string path = (base / name.str()).string();
    if (::CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// One argument as the C run-time of the started program splits it again:
// in quotes, a quote escaped, and backslashes doubled where a quote follows.
void AppendQuoted(std::string& line, const std::string& argument) {
  line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// A file the started program inherits as one of its standard handles.
HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

unsigned long StartRetryingPassingFailures(const std::function<unsigned long()>& start) {
  unsigned long code = 0;
  for (int attempt = 1;; ++attempt) {
    code = start();
    // Wine's process creation fails now and then under load, most often with
    // its internal error (1359), and the same start then succeeds: such a
    // failure says nothing of the program.  Anything else (no such program,
    // not a program, a bad argument) is for good.
    const bool passing = code == ERROR_INTERNAL_ERROR || code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
                         code == ERROR_NO_SYSTEM_RESOURCES || code == ERROR_COMMITMENT_LIMIT;
    if (code == 0 || !passing || attempt == kStartAttempts) return code;
    ::Sleep(50 * static_cast<DWORD>(attempt));
  }
}

RunResult RunIn(const std::string& dir, const std::string& program, const RunOptions& options) {
  if (options.file_size_limit || options.stack_limit || options.open_files_limit || options.faults_blocked ||
      options.pending_signal != 0) {
    ADD_FAILURE() << "resource limits and signals exist on POSIX systems only";
    return RunResult{-1, "", ""};
  }
  std::string line;
  AppendQuoted(line, program);
  if (!options.argument.empty()) AppendQuoted(line += ' ', options.argument);
  for (const std::string& a : options.arguments) AppendQuoted(line += ' ', a);

  // Output goes to files, so that neither stream can block the other.
  ScratchDir streams;
  const std::string out_path = streams.File("out"), err_path = streams.File("err");
  HANDLE input = InheritableFile(options.input_file.empty() ? "NUL" : options.input_file, GENERIC_READ, OPEN_EXISTING);
  // The caller's handle for standard output stays the caller's to close.
  const bool own_output = !options.close_stdout && options.stdout_fd < 0;
  HANDLE output = own_output ? InheritableFile(out_path, GENERIC_WRITE, CREATE_ALWAYS) : nullptr;
  if (options.stdout_fd >= 0) {
    output = LongToHandle(options.stdout_fd);
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  HANDLE error = options.close_stderr ? nullptr : InheritableFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  const unsigned long start_error = StartRetryingPassingFailures([&]() -> unsigned long {
    return ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &startup,
                            &process)
               ? 0
               : ::GetLastError();
  });
  for (HANDLE h : {input, own_output ? output : nullptr, error})
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  RunResult result{127, "", ""};
  if (start_error != 0) {
    ADD_FAILURE() << "cannot start " << program << ": error " << start_error;
    return result;
  }
  if (options.while_running) options.while_running(static_cast<pid_t>(process.dwProcessId));
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0))) ==
      WAIT_TIMEOUT) {
    ::TerminateProcess(process.hProcess, kKilledStatus);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ADD_FAILURE() << "the program " << program << " (run in " << dir << ") hung: killed after "
                  << options.time_limit.count() << " ms";
  }
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  result.exit_status = static_cast<int>(status);
  if (own_output) result.out = ReadWhole(out_path);
  if (!options.close_stderr) result.err = ReadWhole(err_path);
  return result;
}

OwnFileSizeLimit::OwnFileSizeLimit(std::optional<std::uint64_t> bytes) {
  if (bytes) ADD_FAILURE() << "resource limits exist on POSIX systems only";
}

// The POSIX side gives the limit back here; no limit is ever set on Windows.
OwnFileSizeLimit::~OwnFileSizeLimit() = default;  // NOLINT(performance-trivially-destructible)

}  // namespace pointside::testing
