// Cases per second of the three ways in, side by side in one run, on the
// same small case (A = (0, 0), B = (1, 0), P1 = (0, -1), P2 = (0, 1)):
//
//   - pointside_compute in this process, on one core;
//   - `pointside --batch` over N prepared directories, one process;
//   - the program started once per directory (posix_spawn, waited for), the
//     reference: what a shell loop over the directories costs.
//
// Targets: the library at least 500 times the process per case, the batch at
// least 20 times.  A benchmark: the verdicts do not change the exit status,
// which is 1 only when a way gave a wrong result.
//
//   ways_bench [DIRECTORIES]     (default 2000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pointside.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char kPolygon[] = "0 -1 0 1\r\n";
const char kOriginal[] = "0 0 1 0\r\n";
const char kExpected[] = "1.000 -1.000\r\n";

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

bool Expected(const std::string& dir) {
  std::ifstream in(dir + "/mertol.sol", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return got == kExpected;
}

double LibraryRate(bool& ok) {
  pointside_outcome outcome;
  long cases = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  // Rounds of 10000 calls until a second has passed.
  while (elapsed < 1.0) {
    for (int i = 0; i < 10000; ++i)
      pointside_compute(kPolygon, sizeof kPolygon - 1, kOriginal, sizeof kOriginal - 1, &outcome);
    cases += 10000;
    elapsed = Seconds(start);
  }
  ok = outcome.status == 0 && outcome.result_size == sizeof kExpected - 1 &&
       std::memcmp(outcome.result, kExpected, outcome.result_size) == 0;
  return static_cast<double>(cases) / elapsed;
}

pid_t Spawn(const char* program, const char* argument, const char* dir, const char* input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (dir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dir);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int directories = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (directories <= 0) {
    std::fprintf(stderr, "usage: ways_bench [DIRECTORIES]\n");
    return 2;
  }
  char pattern[] = "/tmp/pointside-ways.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 2;
  const std::string root = pattern;
  std::vector<std::string> dirs;
  std::string list;
  for (int i = 0; i < directories; ++i) {
    dirs.push_back(root + "/case" + std::to_string(i));
    std::filesystem::create_directory(dirs.back());
    std::ofstream(dirs.back() + "/polygon.sol", std::ios::binary) << kPolygon;
    std::ofstream(dirs.back() + "/original.sol", std::ios::binary) << kOriginal;
    list += dirs.back() + "\n";
  }
  const std::string list_file = root + "/list";
  std::ofstream(list_file, std::ios::binary) << list;

  bool library_ok = false;
  const double library = LibraryRate(library_ok);

  auto start = Clock::now();
  const int batch_status = Wait(Spawn(POINTSIDE_EXE, "--batch", nullptr, list_file.c_str()));
  const double batch = directories / Seconds(start);
  bool batch_ok = batch_status == 0;
  for (const std::string& dir : dirs) {
    batch_ok = batch_ok && Expected(dir);
    std::filesystem::remove(dir + "/mertol.sol");
  }

  start = Clock::now();
  bool process_ok = true;
  for (const std::string& dir : dirs)
    process_ok = Wait(Spawn(POINTSIDE_EXE, nullptr, dir.c_str(), "/dev/null")) == 0 && process_ok;
  const double process = directories / Seconds(start);
  for (const std::string& dir : dirs) process_ok = process_ok && Expected(dir);
  std::filesystem::remove_all(root);

  std::printf("Cases per second, case A=(0,0) B=(1,0), P1=(0,-1) P2=(0,1); %d directories; results checked\n\n",
              directories);
  std::printf("%-44s %14s %12s %10s %8s\n", "way in", "cases/s", "x process", "target", "verdict");
  std::printf("%-44s %14.0f %12s %10s %8s\n", "program once per directory (posix_spawn+wait)", process, "1.0", "-",
              "-");
  std::printf("%-44s %14.0f %12.1f %10s %8s\n", "pointside --batch over the directories", batch, batch / process,
              ">= 20", batch / process >= 20 ? "PASS" : "UNDER");
  std::printf("%-44s %14.0f %12.1f %10s %8s\n", "pointside_compute, one core", library, library / process, ">= 500",
              library / process >= 500 ? "PASS" : "UNDER");
  if (!library_ok || !batch_ok || !process_ok) {
    std::fprintf(stderr, "ways_bench: a wrong result (library %d, batch %d, process %d)\n", library_ok, batch_ok,
                 process_ok);
    return 1;
  }
  return 0;
}
