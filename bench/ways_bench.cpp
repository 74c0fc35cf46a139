// Cases per second of every way in, side by side in one run, on the same
// small case (A = (0, 0), B = (1, 0), P1 = (0, -1), P2 = (0, 1)), each over
// the same fresh directories (no earlier mertol.sol):
//
//   - the program started once per directory (posix_spawn, waited for):
//     what a shell loop over the directories costs;
//   - `pointside --batch` at one job and at two;
//   - pointside_compute and pointside_run_directory in this process;
//   - the floor: a plain loop that does only a case's file work (opens the
//     directory, reads both inputs, creates and writes mertol.sol, closes
//     everything), the reference for the batch and the directory call.
//
// Targets: the library at least 500 times the process per case, the batch at
// least 20 times; the batch at one job within 1.1 times the cost a case of
// the floor with the file types and locks a run must check (the batch's
// time less its start, which a batch of an empty list shows, over its
// cases; the ratio with the start spread over them is printed too); at two
// jobs a
// gain over one job of at least 0.9 times the better gain of the floor on two
// threads and on two processes (each on half the list), where there are two
// processors.  --progress is timed beside the batch without it.  A
// benchmark: the verdicts do not change the exit status, which is 1 only
// when a way gave a wrong result.  The batch, the floors and the directory
// call are timed in rounds, each once a round, and the best round of each
// counts.  The floors on two show what the file system gives two
// processors, the most two jobs could gain; a third floor on two threads,
// whose directories one of them opens and hands over as the batch's reading
// thread does, shows what that hand-off costs without the batch's own code.
//
// The ways on one processor (everything but the two-job batch and the
// floors on two) run on the processor the bench started on, the programs it
// starts too: a virtual machine's processors need not run alike (here one
// ran the same file work a third slower than the other), and a child placed
// on the other one than the floor it is held to would compare processors,
// not ways.
//
// The audit: `pointside --batch --audit` beside `pointside --batch` on the
// same directories, the small case's and typical ones (random numbers of up
// to 12 significant digits and exponents within ±10), at most 1.3 times the
// batch's cost a case; and the cost of a worst case, every number a token of
// 64 bytes at an exponent of ±20,000, through the batch and the library.
//
//   ways_bench [DIRECTORIES]     (default 2000)
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pointside.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of the ways timed against each other.
constexpr int kRounds = 7;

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

// The program with `argument` (and `--jobs JOBS`, and `more` with standard
// error to /dev/null), standard input from `input`.
pid_t Spawn(const char* program, const char* argument, const char* jobs, const char* input, const char* dir = nullptr,
            const char* more = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (more != nullptr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (dir != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dir);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), const_cast<char*>("--jobs"),
                  const_cast<char*>(jobs),    const_cast<char*>(more),     nullptr};
  if (jobs == nullptr) argv[2] = nullptr;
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

bool AllExpected(const std::vector<std::string>& dirs) {
  bool ok = true;
  for (const std::string& dir : dirs) {
    ok = ok && Expected(dir);
    std::filesystem::remove(dir + "/mertol.sol");
  }
  return ok;
}

// A case's file work and nothing else, in the directory open as `d`, which
// it closes: reads both inputs, creates and writes mertol.sol, closes
// everything.  `checked` adds what a run must do besides: the type of each
// file and its lock.
bool FloorCaseIn(int d, bool checked) {
  char buffer[128];
  bool ok = true;
  struct stat st {};
  for (const char* name : {"polygon.sol", "original.sol"}) {
    int fd = ::openat(d, name, O_RDONLY | O_CLOEXEC);
    if (checked && fd >= 0) ok = ::fstat(fd, &st) == 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 && ok;
    ok = fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0 && ok;
    if (fd >= 0) ::close(fd);
  }
  int fd = ::openat(d, "mertol.sol", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (checked && fd >= 0) ok = ::fstat(fd, &st) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ok;
  ok = fd >= 0 && ::write(fd, kExpected, sizeof kExpected - 1) == ssize_t(sizeof kExpected - 1) && ok;
  if (fd >= 0) ::close(fd);
  ::close(d);
  return ok;
}

// The same, opening the directory `dir` first.
bool FloorCase(const char* dir, bool checked) {
  const int d = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return d >= 0 && FloorCaseIn(d, checked);
}

// The processors this process may run on when it started, and the one it
// started on: the ways on one processor are held to that one, and what a
// program started then inherits.
class Processors {
 public:
  Processors() {
    all_ok_ = ::sched_getaffinity(0, sizeof all_, &all_) == 0;
    const int here = ::sched_getcpu();
    CPU_ZERO(&one_);
    if (here >= 0) CPU_SET(here, &one_);
    one_ok_ = all_ok_ && here >= 0;
  }
  void One() const {
    if (one_ok_) ::sched_setaffinity(0, sizeof one_, &one_);
  }
  void All() const {
    if (all_ok_) ::sched_setaffinity(0, sizeof all_, &all_);
  }

 private:
  cpu_set_t all_{}, one_{};
  bool all_ok_ = false, one_ok_ = false;
};

// One way in, timed over the directories round after round.
struct Timed {
  std::function<bool()> run;
  bool on_two = false;  // runs on every processor, not the one the bench holds to
  double best = 0;      // cases per second in its best round
  bool ok = true;       // whether every round left every result right
};

// Rounds of every way in turn, each way once a round: the machine's other
// work (the journal's commits, the write-back of earlier rounds) then falls
// on every way alike, and the best round of each counts, as such work only
// ever slows a run down.
void TimeInRounds(const std::vector<std::string>& dirs, std::vector<Timed*> ways, int rounds,
                  const Processors& processors) {
  for (int round = 0; round < rounds; ++round) {
    for (Timed* way : ways) {
      if (way->on_two) processors.All();
      else processors.One();
      const auto start = Clock::now();
      way->ok = way->run() && way->ok;
      const double rate = static_cast<double>(dirs.size()) / Seconds(start);
      if (rate > way->best) way->best = rate;
      way->ok = AllExpected(dirs) && way->ok;
    }
  }
}

// A number as users write them: up to 12 significant digits, a point
// somewhere or none, an exponent within ±10 or none.
std::string TypicalNumber(std::mt19937& random) {
  const int digits = static_cast<int>(random() % 12) + 1;
  std::string text = random() % 2 == 0 ? "" : "-";
  std::string mantissa;
  for (int i = 0; i < digits; ++i) mantissa += static_cast<char>('0' + random() % 10);
  const auto point = static_cast<std::size_t>(random() % static_cast<unsigned>(digits + 1));
  text += mantissa.substr(0, point);
  text += '.';
  text += mantissa.substr(point);
  if (random() % 2 == 0) {
    text += 'e';
    text += std::to_string(static_cast<int>(random() % 21) - 10);
  }
  return text;
}

// The longest tokens at both ends of the audit's range: 55 or 56 digits.
std::string WorstNumber(std::mt19937& random, bool high) {
  std::string text = high ? "" : "-";
  text += static_cast<char>('1' + random() % 9);
  text += '.';
  while (text.size() < (high ? 58u : 57u)) text += static_cast<char>('0' + random() % 10);
  text += high ? "e19999" : "e-19999";
  return text;
}

// Four numbers on a line, as "polygon.sol" or "original.sol" hold them.
std::string Line(const std::function<std::string()>& number) {
  std::string line;
  for (int i = 0; i < 4; ++i) {
    line += number();
    line += i == 3 ? "\r\n" : " ";
  }
  return line;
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

  const Processors cpus;
  cpus.One();
  bool library_ok = false;
  const double library = LibraryRate(library_ok);

  auto floor_over = [&](unsigned threads, bool checked) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
      for (std::size_t i; (i = next++) < dirs.size();)
        if (!FloorCase(dirs[i].c_str(), checked)) ok = false;
    };
    std::vector<std::thread> others;
    for (unsigned t = 1; t < threads; ++t) others.emplace_back(work);
    work();
    for (std::thread& t : others) t.join();
    return ok.load();
  };
  // Two processes, each on its half of the list: what threads of one
  // process share in the kernel (the descriptor table), these do not.
  auto floor_processes = [&] {
    pid_t children[2];
    for (int half = 0; half < 2; ++half) {
      children[half] = ::fork();
      if (children[half] == 0) {
        bool ok = true;
        for (std::size_t i = static_cast<std::size_t>(half); i < dirs.size(); i += 2)
          ok = FloorCase(dirs[i].c_str(), false) && ok;
        ::_exit(ok ? 0 : 1);
      }
    }
    return Wait(children[0]) == 0 && Wait(children[1]) == 0;
  };
  // Two threads as the batch's two jobs share the work: one opens each
  // directory and takes its identity (which guards a directory listed twice)
  // and hands it over, a window ahead; either runs the case.  What the
  // hand-off of a directory between processors costs, without the batch's
  // own code.
  auto floor_handed = [&] {
    constexpr std::size_t kAhead = 16;
    std::vector<int> opened(dirs.size(), -1);
    std::atomic<std::size_t> ready{0}, next{0};
    std::atomic<bool> ok{true};
    // Runs the next case handed over, if there is one.
    auto run_one = [&] {
      std::size_t i = next.load();
      if (i >= ready.load(std::memory_order_acquire) || !next.compare_exchange_strong(i, i + 1)) return false;
      if (opened[i] < 0 || !FloorCaseIn(opened[i], false)) ok = false;
      return true;
    };
    std::thread worker([&] {
      while (next.load() < dirs.size())
        if (!run_one()) std::this_thread::yield();
    });
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      struct stat st {};
      opened[i] = ::open(dirs[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (opened[i] >= 0 && ::fstat(opened[i], &st) != 0) ok = false;
      ready.store(i + 1, std::memory_order_release);
      while (ready.load() - next.load() >= kAhead) run_one();
    }
    while (next.load() < dirs.size()) run_one();
    worker.join();
    return ok.load();
  };
  auto batch = [&](const char* jobs, const char* more) {
    const pid_t pid = more == nullptr ? Spawn(POINTSIDE_EXE, "--batch", jobs, list_file.c_str())
                                      : Spawn(POINTSIDE_EXE, "--batch", jobs, list_file.c_str(), nullptr, more);
    return Wait(pid) == 0;
  };
  Timed batch1{[&] { return batch("1", nullptr); }};
  Timed batch2{[&] { return batch("2", nullptr); }, true};
  Timed progress1{[&] { return batch("1", "--progress"); }};
  Timed floor1{[&] { return floor_over(1, false); }};
  Timed checked1{[&] { return floor_over(1, true); }};
  Timed floor2{[&] { return floor_over(2, false); }, true};
  Timed processes2{[&] { return floor_processes(); }, true};
  Timed handed2{[&] { return floor_handed(); }, true};
  Timed directory{[&] {
    pointside_outcome outcome;
    bool ok = true;
    for (const std::string& dir : dirs) ok = pointside_run_directory(dir.c_str(), &outcome) == 0 && ok;
    return ok;
  }};
  TimeInRounds(dirs, {&floor1, &checked1, &batch1, &progress1, &floor2, &processes2, &handed2, &batch2, &directory},
               kRounds, cpus);
  // The rest runs on one processor: the one the bench holds to.
  cpus.One();

  // The batch's start and end with nothing to run: posix_spawn, the
  // program's start-up, an empty list, its exit.  A batch pays it once, not
  // a case at a time; the best of many starts counts, so that what is left
  // for its cases is not made smaller than it is.  Two jobs start a worker
  // thread besides; their start is timed on every processor, as their cases.
  const std::string empty_list = root + "/empty-list";
  std::ofstream(empty_list, std::ios::binary).flush();
  auto start_of = [&](const char* jobs) {
    double best = 1;
    for (int i = 0; i < 50; ++i) {
      const auto start = Clock::now();
      Wait(Spawn(POINTSIDE_EXE, "--batch", jobs, empty_list.c_str()));
      best = std::min(best, Seconds(start));
    }
    return best;
  };
  cpus.All();
  const double batch_start2 = start_of("2");
  cpus.One();
  const double batch_start = start_of("1");

  const auto start = Clock::now();
  bool process_ok = true;
  for (const std::string& dir : dirs)
    process_ok = Wait(Spawn(POINTSIDE_EXE, nullptr, nullptr, "/dev/null", dir.c_str())) == 0 && process_ok;
  const double process = directories / Seconds(start);
  process_ok = AllExpected(dirs) && process_ok;

  // The audit beside the batch.  The batch's mertol.sol files are removed
  // after each of its rounds, so that every round creates them afresh.
  std::mt19937 random(29);
  std::vector<std::string> typical_dirs, worst_dirs;
  std::string typical_list, worst_list;
  std::vector<std::pair<std::string, std::string>> typical_inputs, worst_inputs;
  for (int i = 0; i < directories; ++i) {
    typical_inputs.emplace_back(Line([&] { return TypicalNumber(random); }),
                                Line([&] { return TypicalNumber(random); }));
    typical_dirs.push_back(root + "/typical" + std::to_string(i));
    std::filesystem::create_directories(typical_dirs.back());
    std::ofstream(typical_dirs.back() + "/polygon.sol", std::ios::binary) << typical_inputs.back().first;
    std::ofstream(typical_dirs.back() + "/original.sol", std::ios::binary) << typical_inputs.back().second;
    typical_list += typical_dirs.back() + "\n";
    bool high = i % 2 == 0;
    auto worst = [&] { return WorstNumber(random, high = !high); };
    worst_inputs.emplace_back(Line(worst), Line(worst));
    worst_dirs.push_back(root + "/worst" + std::to_string(i));
    std::filesystem::create_directories(worst_dirs.back());
    std::ofstream(worst_dirs.back() + "/polygon.sol", std::ios::binary) << worst_inputs.back().first;
    std::ofstream(worst_dirs.back() + "/original.sol", std::ios::binary) << worst_inputs.back().second;
    worst_list += worst_dirs.back() + "\n";
  }
  const std::string typical_file = root + "/typical-list", worst_file = root + "/worst-list";
  std::ofstream(typical_file, std::ios::binary) << typical_list;
  std::ofstream(worst_file, std::ios::binary) << worst_list;
  auto remove_results = [](const std::vector<std::string>& where) {
    for (const std::string& dir : where) std::filesystem::remove(dir + "/mertol.sol");
  };
  // Every case of the small and the typical set succeeds; the worst case's
  // runs fail (their numbers overflow the run's arithmetic), which the
  // audit reports with its exact values all the same.
  auto through = [&](const std::string& listing, bool audit, int status) {
    return Wait(Spawn(POINTSIDE_EXE, "--batch", "1", listing.c_str(), nullptr, audit ? "--audit" : nullptr)) == status;
  };
  double best[5] = {};
  bool audit_ok = true;
  for (int round = 0; round < kRounds; ++round) {
    const struct {
      const std::string& listing;
      const std::vector<std::string>& where;
      bool audit;
      int status;
    } ways[5] = {{list_file, dirs, false, 0},
                 {list_file, dirs, true, 0},
                 {typical_file, typical_dirs, false, 0},
                 {typical_file, typical_dirs, true, 0},
                 {worst_file, worst_dirs, true, 1}};
    for (int w = 0; w < 5; ++w) {
      const auto start = Clock::now();
      audit_ok = through(ways[w].listing, ways[w].audit, ways[w].status) && audit_ok;
      best[w] = std::max(best[w], static_cast<double>(directories) / Seconds(start));
      remove_results(ways[w].where);
    }
  }
  auto call_rate = [](const std::vector<std::pair<std::string, std::string>>& inputs, bool audit) {
    pointside_outcome outcome;
    pointside_audit_outcome audited;
    const auto start = Clock::now();
    for (int round = 0; round < 5; ++round) {
      for (const auto& [polygon, original] : inputs) {
        if (audit) pointside_audit(polygon.data(), polygon.size(), original.data(), original.size(), &audited);
        else pointside_compute(polygon.data(), polygon.size(), original.data(), original.size(), &outcome);
      }
    }
    return 5.0 * static_cast<double>(inputs.size()) / Seconds(start);
  };
  const double compute_typical = call_rate(typical_inputs, false);
  const double audit_typical = call_rate(typical_inputs, true);
  const double audit_worst = call_rate(worst_inputs, true);
  std::filesystem::remove_all(root);

  const unsigned processors = std::thread::hardware_concurrency();
  std::printf(
      "Cases per second, case A=(0,0) B=(1,0), P1=(0,-1) P2=(0,1); %d directories; results checked; "
      "%u processors\n\n",
      directories, processors);
  std::printf("%-46s %12s %10s %10s %11s %8s\n", "way in", "cases/s", "us/case", "x process", "target", "verdict");
  auto row = [&](const char* way, double rate, const char* target, const char* verdict) {
    std::printf("%-46s %12.0f %10.1f %10.1f %11s %8s\n", way, rate, 1e6 / rate, rate / process, target, verdict);
  };
  row("program once per directory (posix_spawn+wait)", process, "-", "-");
  row("floor: the file work alone, plain loop", floor1.best, "-", "-");
  row("floor with the file types and locks", checked1.best, "-", "-");
  row("floor on two threads", floor2.best, "-", "-");
  row("floor on two processes, half the list each", processes2.best, "-", "-");
  row("floor on two threads, directories handed over", handed2.best, "-", "-");
  // A case of the batch: its time with the start taken out.
  const double batch1_case = 1 / batch1.best - batch_start / directories;
  const double batch1_ratio = checked1.best * batch1_case;
  row("pointside --batch --jobs 1", batch1.best, "<=1.1 locks", batch1_ratio <= 1.1 ? "PASS" : "OVER");
  row("pointside --batch --jobs 1 --progress", progress1.best, "-", "-");
  // The gain of a case, as the floors' are: each batch's start taken out.
  const double floor_gain = std::max(floor2.best, processes2.best) / floor1.best;
  const double batch2_case = 1 / batch2.best - batch_start2 / directories;
  const double gain = batch1_case / batch2_case;
  row("pointside --batch --jobs 2", batch2.best, ">=0.9 floor",
      processors < 2             ? "1 CPU"
      : gain >= 0.9 * floor_gain ? "PASS"
                                 : "UNDER");
  row("pointside_run_directory, one core", directory.best, "-", "-");
  row("pointside_compute, one core", library, ">= 500", library / process >= 500 ? "PASS" : "UNDER");
  std::printf(
      "\n--batch --jobs 1 costs %.2f times the floor with types and locks a case (%.2f times the plain floor); "
      "%.2f times with its start (%.0f us) spread over the cases; --progress costs %.2f times that\n"
      "--jobs 2 gains %.2f a case over one job, each batch's start taken out (%.0f us at two jobs; %.2f with the "
      "starts); the better floor on two gains %.2f (threads %.2f, processes %.2f): %.2f of it (target >= 0.9); "
      "the floor with its directories handed over gains %.2f\n"
      "--batch is %.1f times a process per case (target >= 20)\n",
      batch1_ratio, floor1.best * batch1_case, checked1.best / batch1.best, batch_start * 1e6,
      batch1.best / progress1.best, gain, batch_start2 * 1e6, batch2.best / batch1.best, floor_gain,
      floor2.best / floor1.best, processes2.best / floor1.best, gain / floor_gain, handed2.best / floor1.best,
      batch1.best / process);
  std::printf("\nThe audit beside the batch, one job, the same directories (target <= 1.3 a case):\n");
  std::printf("%-46s %12s %10s %10s %8s\n", "cases", "--batch/s", "--audit/s", "x batch", "verdict");
  auto audit_row = [](const char* cases, double batch_rate, double audit_rate) {
    const double ratio = batch_rate / audit_rate;
    std::printf("%-46s %12.0f %10.0f %10.2f %8s\n", cases, batch_rate, audit_rate, ratio,
                ratio <= 1.3 ? "PASS" : "OVER");
  };
  audit_row("the small case", best[0], best[1]);
  audit_row("typical: <= 12 digits, exponents within 10", best[2], best[3]);
  std::printf(
      "worst case, 64-byte numbers at exponents of +-20000: --batch --audit %.1f us a case (%.2f times the typical "
      "audit)\n"
      "library, typical case: pointside_compute %.2f us, pointside_audit %.2f us; worst case: pointside_audit %.2f "
      "us\n",
      1e6 / best[4], best[3] / best[4], 1e6 / compute_typical, 1e6 / audit_typical, 1e6 / audit_worst);
  if (!audit_ok) {
    std::fprintf(stderr, "ways_bench: a batch of the audit's comparison ended with another status\n");
    return 1;
  }
  if (!library_ok || !batch1.ok || !batch2.ok || !progress1.ok || !floor1.ok || !checked1.ok || !floor2.ok ||
      !processes2.ok || !handed2.ok || !directory.ok || !process_ok) {
    std::fprintf(stderr,
                 "ways_bench: a wrong result (library %d, batch %d %d %d, floor %d %d %d %d %d, directory %d, "
                 "process %d)\n",
                 library_ok, batch1.ok, batch2.ok, progress1.ok, floor1.ok, checked1.ok, floor2.ok, processes2.ok,
                 handed2.ok, directory.ok, process_ok);
    return 1;
  }
  return 0;
}
