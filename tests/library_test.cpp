// The ways in besides a run: the library's two calls and the batch mode.
// The same inputs go through the program in a scratch directory, through
// pointside_compute, through pointside_run_directory, and through
// `pointside --batch` at one job and at four, and all five must agree on
// the status, the failing point, the error and "mertol.sol"; the library on
// the report's bytes too.

#include <cfenv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pointside.h"
#include "support/run_cases.h"
#include "support/test_support.h"

namespace pointside::testing {
namespace {

const std::string kProgram = POINTSIDE_EXE;

// Rows that need a symbolic link or a resource limit run where the system has
// them.
#if defined(_WIN32)
constexpr bool kPosixSystem = false;
#else
constexpr bool kPosixSystem = true;
#endif

// One case: the inputs and how the program is started.
struct Inputs {
  std::string name;
  std::optional<std::string> original;  // nullopt: the file does not exist
  std::optional<std::string> polygon;
  RunOptions options = {};
  // "mertol.sol" a symbolic link to this missing name; only a file system
  // has links, so the library does not take such a case.
  const char* result_link = nullptr;
};

// What a way in gave.
struct Outcome {
  int status = -1;
  std::string address = "00000000";
  std::string class_name = "-", message = "-";
  std::string result;  // "mertol.sol" afterwards, kPrevious before
  std::string report;  // what went to standard error
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every row of the end-to-end tables, every example and every whole-run fuzz
// input (its files, without the failure it asks the fake file system for).
std::vector<Inputs> AllInputs() {
  std::vector<Inputs> all;
  for (const SuccessCase& c : SuccessCases())
    if (kPosixSystem || !NeedsPosix(c)) all.push_back({c.name, c.original, c.polygon, {}, c.result_link});
  for (const FailureCase& c : FailureCases())
    if (kPosixSystem || !NeedsPosix(c)) all.push_back({c.name, c.original, c.polygon, c.options, c.result_link});
  const std::filesystem::path source(POINTSIDE_SOURCE_DIR);
  for (const auto& entry : std::filesystem::directory_iterator(source / "examples")) {
    if (!entry.is_directory()) continue;
    all.push_back({"example " + entry.path().filename().string(), ReadFile(entry.path() / "original.sol"),
                   ReadFile(entry.path() / "polygon.sol")});
  }
  for (const auto& entry : std::filesystem::directory_iterator(source / "fuzz/corpus/fuzz_run")) {
    const std::string data = ReadFile(entry.path());
    if (data.size() < 5) continue;
    std::size_t rest = data.size() - 5;
    std::size_t probe = static_cast<unsigned char>(data[3]) | static_cast<unsigned char>(data[4]) << 8;
    if (probe > rest) probe = rest;
    all.push_back({"fuzz input " + entry.path().filename().string(), data.substr(5 + probe), data.substr(5, probe)});
  }
  return all;
}

// A directory holding the inputs, and "mertol.sol" as an earlier run left it.
void Prepare(const std::string& dir, const Inputs& c) {
  if (c.original) std::ofstream(dir + "/original.sol", std::ios::binary) << *c.original;
  if (c.polygon) std::ofstream(dir + "/polygon.sol", std::ios::binary) << *c.polygon;
  if (c.result_link != nullptr) std::filesystem::create_symlink(c.result_link, dir + "/mertol.sol");
  else std::ofstream(dir + "/mertol.sol", std::ios::binary) << kPrevious;
}

std::string ResultIn(const std::string& dir) {
  std::ifstream in(dir + "/mertol.sol", std::ios::binary);
  if (!in) return kAbsent;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Outcome ThroughProcess(const Inputs& c) {
  ScratchDir dir;
  Prepare(dir.path(), c);
  RunResult run = RunIn(dir.path(), kProgram, c.options);
  Outcome o;
  o.status = run.exit_status;
  o.report = run.err;
  o.result = ResultIn(dir.path());
  // "Exception CLASS in module MODULE at ADDRESS.", CR LF, the message and
  // its period, CR LF, CR LF.  The library names the module "pointside",
  // which is the program's own name on POSIX systems but "pointside.exe" on
  // Windows.
  const std::string head = "Exception ", module = " in module " + ProgramModule() + " at ";
  std::size_t class_end = run.err.find(module);
  std::size_t line_end = run.err.find("\r\n");
  if (run.err.rfind(head, 0) == 0 && class_end != std::string::npos && line_end != std::string::npos) {
    o.class_name = run.err.substr(head.size(), class_end - head.size());
    o.address = run.err.substr(class_end + module.size(), 8);
    std::size_t message_end = run.err.find("\r\n", line_end + 2);
    o.message = run.err.substr(line_end + 2, message_end - line_end - 2);
    if (!o.message.empty() && o.message.back() == '.') o.message.pop_back();
    o.report.replace(class_end, module.size(), " in module pointside at ");
  }
  return o;
}

Outcome FromLibrary(const pointside_outcome& out) {
  Outcome o;
  o.status = out.status;
  o.address = Hex8(out.address);
  if (out.status != 0) {
    o.class_name = out.error_class;
    o.message = out.message;
  }
  o.report.assign(out.report, out.report_size);
  switch (out.result_state) {
    case POINTSIDE_UNTOUCHED: o.result = kPrevious; break;
    case POINTSIDE_EMPTY: o.result = ""; break;
    case POINTSIDE_WRITTEN: o.result.assign(out.result, out.result_size); break;
    default: o.result = "<no such state>"; break;
  }
  EXPECT_EQ(out.result[out.result_size], '\0');
  EXPECT_EQ(out.report[out.report_size], '\0');
  return o;
}

// Field by field: the struct has padding, which no call promises to clear.
bool SameOutcome(const pointside_outcome& a, const pointside_outcome& b) {
  return a.status == b.status && a.address == b.address && a.result_state == b.result_state &&
         a.result_size == b.result_size && std::memcmp(a.result, b.result, sizeof a.result) == 0 &&
         a.report_size == b.report_size && std::memcmp(a.report, b.report, sizeof a.report) == 0 &&
         std::memcmp(a.error_class, b.error_class, sizeof a.error_class) == 0 &&
         std::memcmp(a.message, b.message, sizeof a.message) == 0;
}

pointside_outcome Compute(const Inputs& c) {
  pointside_outcome out;
  int status = pointside_compute(c.polygon ? c.polygon->data() : nullptr, c.polygon ? c.polygon->size() : 0,
                                 c.original ? c.original->data() : nullptr, c.original ? c.original->size() : 0, &out);
  EXPECT_EQ(status, out.status);
  return out;
}

// The directory call in a directory prepared as for the process: what it
// says it left in "mertol.sol" must be what the file holds.
Outcome ThroughDirectoryCall(const Inputs& c) {
  ScratchDir dir;
  Prepare(dir.path(), c);
  const std::string before = ResultIn(dir.path());
  pointside_outcome out;
  // A file-size limit is the caller's own: it holds for this process while
  // the call runs, and the signal a write past it raises must not reach it.
  int status = -1;
  {
    const OwnFileSizeLimit limit(c.options.file_size_limit);
    status = pointside_run_directory(dir.path().c_str(), &out);
  }
  EXPECT_EQ(status, out.status);
  Outcome o = FromLibrary(out);
  o.result = ResultIn(dir.path());
  switch (out.result_state) {
    case POINTSIDE_UNTOUCHED: EXPECT_EQ(o.result, before); break;
    case POINTSIDE_EMPTY: EXPECT_EQ(o.result, ""); break;
    default: EXPECT_EQ(o.result, std::string(out.result, out.result_size)); break;
  }
  return o;
}

// A directory name with a space, a tab, a control byte and a byte that is no
// ASCII, which the outcome line must carry unchanged.  A Windows name holds
// neither a tab nor a control byte.
std::string OddName(std::size_t i) { return "case " + std::to_string(i) + (kPosixSystem ? " \t\x01\xff" : " \xff"); }

// Runs the batch over the cases, each in a directory of its own under one
// root, and returns each case's outcome, checking the line format on the way.
std::vector<Outcome> ThroughBatch(const std::vector<const Inputs*>& cases, const RunOptions& options, int& status) {
  ScratchDir root;
  std::string list;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::filesystem::create_directory(root.File(OddName(i)));
    Prepare(root.File(OddName(i)), *cases[i]);
    list += OddName(i) + "\n";
  }
  ScratchDir list_dir;
  list_dir.Write("list", list);
  RunOptions batch_options = options;
  batch_options.argument = "--batch";
  batch_options.input_file = list_dir.File("list");
  RunResult run = RunIn(root.path(), kProgram, batch_options);
  status = run.exit_status;
  EXPECT_EQ(run.err, "");
  std::vector<Outcome> outcomes;
  std::size_t start = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::size_t end = run.out.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "only " << i << " outcome lines";
      break;
    }
    const std::string line = run.out.substr(start, end - start);
    start = end + 1;
    // Four fields, then the directory, which may hold tabs itself.
    std::string fields[5];
    std::size_t from = 0;
    for (int f = 0; f < 4; ++f) {
      std::size_t tab = line.find('\t', from);
      if (tab == std::string::npos) tab = line.size();
      fields[f] = line.substr(from, tab - from);
      from = tab + 1;
    }
    fields[4] = from <= line.size() ? line.substr(from) : "";
    EXPECT_EQ(fields[4], OddName(i));
    Outcome o;
    o.status = fields[0] == "0" ? 0 : fields[0] == "1" ? 1 : -1;
    o.address = fields[1];
    o.class_name = fields[2];
    o.message = fields[3];
    o.result = ResultIn(root.File(OddName(i)));
    outcomes.push_back(o);
  }
  EXPECT_EQ(start, run.out.size()) << "more lines than cases";
  return outcomes;
}

void ExpectSame(const Outcome& process, const Outcome& other, bool with_report) {
  EXPECT_EQ(other.status, process.status);
  EXPECT_EQ(other.address, process.address);
  EXPECT_EQ(other.class_name, process.class_name);
  EXPECT_EQ(other.message, process.message);
  EXPECT_EQ(other.result, process.result);
  if (with_report) {
    EXPECT_EQ(other.report, process.report);
  }
}

bool SameOptions(const RunOptions& a, const RunOptions& b) {
  return a.file_size_limit == b.file_size_limit && a.stack_limit == b.stack_limit;
}

TEST(FiveWaysIn, AgreeOnEveryTableRowExampleAndFuzzInput) {
  std::vector<Inputs> all = AllInputs();
  ASSERT_GT(all.size(), 40u);
  // The thread sanitizer's run-time cannot start a program under the
  // resource limits that some rows set; the others hold its threads to
  // account.
  if (kThreadSanitized)
    std::erase_if(all, [](const Inputs& c) { return c.options.file_size_limit || c.options.stack_limit; });
  std::vector<Outcome> process;
  process.reserve(all.size());
  for (const Inputs& c : all) process.push_back(ThroughProcess(c));

  // The library takes the cases whose outcome depends on the inputs alone.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Inputs& c = all[i];
    if (c.result_link != nullptr || c.options.file_size_limit || c.options.stack_limit) continue;
    SCOPED_TRACE("library: " + c.name);
    ExpectSame(process[i], FromLibrary(Compute(c)), true);
  }

  // The directory call takes links and file-size limits too: it works on
  // the file system, in this process.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Inputs& c = all[i];
    if (c.options.stack_limit) continue;
    SCOPED_TRACE("directory call: " + c.name);
    ExpectSame(process[i], ThroughDirectoryCall(c), true);
  }

  // The batch takes the cases in groups that share how the program is
  // started, all in one process, so that no case may leave anything behind
  // for the next.  A one-page stack is for a single run only.
  std::vector<bool> done(all.size(), false);
  for (std::size_t first = 0; first < all.size(); ++first) {
    if (done[first] || all[first].options.stack_limit) continue;
    std::vector<std::size_t> group;
    std::vector<const Inputs*> cases;
    for (std::size_t i = first; i < all.size(); ++i) {
      if (done[i] || !SameOptions(all[i].options, all[first].options)) continue;
      done[i] = true;
      group.push_back(i);
      cases.push_back(&all[i]);
    }
    for (const char* jobs : {"1", "4"}) {
      RunOptions options = all[first].options;
      options.arguments = {"--jobs", jobs};
      int status = -1;
      std::vector<Outcome> batch = ThroughBatch(cases, options, status);
      bool any_failed = false;
      for (std::size_t k = 0; k < batch.size(); ++k) {
        SCOPED_TRACE(std::string("batch at ") + jobs + " jobs: " + all[group[k]].name);
        ExpectSame(process[group[k]], batch[k], false);
        any_failed = any_failed || process[group[k]].status != 0;
      }
      EXPECT_EQ(status, any_failed ? 1 : 0);
    }
  }
}

TEST(Library, NullOutcomeChangesNothing) {
  EXPECT_EQ(pointside_compute("0 -1 0 1", 8, "0 0 1 0", 7, nullptr), -1);
  // A null input is a missing file whatever size comes with it.
  pointside_outcome out;
  EXPECT_EQ(pointside_compute(nullptr, 8, "0 0 1 0", 7, &out), 1);
  EXPECT_EQ(out.address, 0x00010003u);
  EXPECT_EQ(out.result_state, POINTSIDE_UNTOUCHED);
  EXPECT_EQ(std::string(pointside_version()), POINTSIDE_PROJECT_VERSION);
}

// The audit of `c`; the outcome is the same bytes whatever it held before,
// so that two outcomes compare as their cases do.
pointside_audit_outcome Audit(const Inputs& c) {
  pointside_audit_outcome audit, over_old;
  std::memset(&audit, 0, sizeof audit);
  std::memset(&over_old, 0x5A, sizeof over_old);
  for (pointside_audit_outcome* outcome : {&audit, &over_old}) {
    const int verdict =
        pointside_audit(c.polygon ? c.polygon->data() : nullptr, c.polygon ? c.polygon->size() : 0,
                        c.original ? c.original->data() : nullptr, c.original ? c.original->size() : 0, outcome);
    EXPECT_EQ(verdict, outcome->verdict);
  }
  EXPECT_EQ(std::memcmp(&audit, &over_old, sizeof audit), 0) << c.name << ": bytes of the earlier outcome are left";
  return audit;
}

std::string Svg(const Inputs& c) {
  const void* polygon = c.polygon ? c.polygon->data() : nullptr;
  const void* original = c.original ? c.original->data() : nullptr;
  const std::size_t polygon_size = c.polygon ? c.polygon->size() : 0;
  const std::size_t original_size = c.original ? c.original->size() : 0;
  std::string picture(pointside_svg(polygon, polygon_size, original, original_size, nullptr, 0), '\0');
  EXPECT_EQ(pointside_svg(polygon, polygon_size, original, original_size, picture.data(), picture.size()),
            picture.size());
  return picture;
}

std::string AuditLine(const pointside_audit_outcome& a) {
  std::string line = a.verdict_name;
  for (const char* text : {a.side1, a.side2, a.exact1, a.exact2}) {
    line += '\t';
    line += text;
  }
  return line;
}

// The audit's numbers and names, and the picture's word on its verdict; the
// refusals: a null outcome, an input inside it, changing nothing.
TEST(Library, AuditFillsItsOutcomeAndRefusesWhatComputeRefuses) {
  const struct {
    Inputs inputs;
    int verdict;
    const char* line;
    const char* said;  // what the picture says of the verdict
  } cases[] = {
      {{"same", "0 0 1 0", "0 -1 0 1"},
       POINTSIDE_AUDIT_SAME,
       "same\t1.000\t-1.000\t1.000\t-1.000",
       "give the same texts"},
      {{"digits", "0 0 0 1", "0.0625 0 -0.0625 0"},
       POINTSIDE_AUDIT_DIGITS,
       "digits\t0.063\t-0.063\t0.062\t-0.062",
       "differ in their digits"},
      {{"side", "0 0 0.1 0.3", "0.2 0.6 0.3 0.9"},
       POINTSIDE_AUDIT_SIDE,
       "side\t0.000\t-0.000\t0.000\t0.000",
       "on another side (ringed)"},
      {{"failed", "0 0 0 1", std::nullopt},
       POINTSIDE_AUDIT_FAILED,
       "failed\t-\t-\t-\t-",
       "The run failed; its report:"},
      {{"beyond", "0 0 0 1", "1e-30000 0 0 0"},
       POINTSIDE_AUDIT_BEYOND,
       "beyond\t0.000\t0.000\t?\t?",
       "20000: no exact values."},
  };
  for (const auto& c : cases) {
    const pointside_audit_outcome audit = Audit(c.inputs);
    EXPECT_EQ(audit.verdict, c.verdict) << c.inputs.name;
    EXPECT_EQ(AuditLine(audit), c.line);
    EXPECT_NE(Svg(c.inputs).find(c.said), std::string::npos) << c.inputs.name;
  }
  EXPECT_EQ(pointside_audit("0 -1 0 1", 8, "0 0 1 0", 7, nullptr), -1);
  pointside_audit_outcome audit;
  std::memset(&audit, 0x5A, sizeof audit);
  std::memcpy(audit.exact2, "0 0 1 0", 8);
  EXPECT_EQ(pointside_audit("0 -1 0 1", 8, audit.exact2, 7, &audit), -1);
  EXPECT_EQ(pointside_audit(audit.side1 + 40, 16, "0 0 1 0", 7, &audit), -1);
  EXPECT_EQ(audit.verdict_name[0], 0x5A);
  EXPECT_EQ(std::memcmp(audit.exact2, "0 0 1 0", 7), 0);
  // Just past the outcome overlaps nothing.
  alignas(pointside_audit_outcome) char around[sizeof audit + 8] = {};
  auto* placed = reinterpret_cast<pointside_audit_outcome*>(around);
  std::memcpy(around + sizeof audit, "0 0 1 0", 8);
  EXPECT_EQ(pointside_audit("0 -1 0 1", 8, around + sizeof audit, 7, placed), POINTSIDE_AUDIT_SAME);
}

// The library's picture is the program's, of a case that runs and of one
// that fails; a buffer too small takes what fits and no more; a picture is
// never drawn over its inputs.
TEST(Library, SvgIsTheProgramsPictureCutToTheRoomGiven) {
  const Inputs cases[] = {
      {"side", "0 0 0.1 0.3", "0.2 0.6 0.3 0.9"},
      {"failed", "0 0 1 0", "0 -1 x 1"},
  };
  for (const Inputs& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("original.sol", *c.original);
    dir.Write("polygon.sol", *c.polygon);
    RunOptions options;
    options.argument = "--svg";
    const RunResult run = RunIn(dir.path(), kProgram, options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(dir.Read("mertol.sol"), kAbsent);
    const std::string picture = Svg(c);
    EXPECT_EQ(picture, run.out);
    EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
    std::string cut(120, '#');
    EXPECT_EQ(
        pointside_svg(c.polygon->data(), c.polygon->size(), c.original->data(), c.original->size(), cut.data(), 100),
        picture.size());
    EXPECT_EQ(cut, picture.substr(0, 100) + std::string(20, '#'));
  }
  char picture[4096];
  std::memcpy(picture, "0 -1 0 1", 9);
  EXPECT_EQ(pointside_svg(picture, 8, "0 0 1 0", 7, picture, sizeof picture), 0u);
  EXPECT_EQ(pointside_svg("0 -1 0 1", 8, picture + 4000, 7, picture, 4001), 0u);
  EXPECT_EQ(std::memcmp(picture, "0 -1 0 1", 8), 0);
  EXPECT_EQ(pointside_svg("0 -1 0 1", 8, "0 0 1 0", 7, nullptr, 10), 0u);
  // Just past the buffer overlaps nothing, nor does a buffer just past an input.
  std::memcpy(picture + 4000, "0 0 1 0", 8);
  EXPECT_GT(pointside_svg("0 -1 0 1", 8, picture + 4000, 7, picture, 4000), 1000u);
  EXPECT_GT(pointside_svg("0 -1 0 1", 8, picture + 4000, 7, picture + 4007, 89), 1000u);
}

// Inputs of every kind of outcome, each thread starting at another one.
TEST(Library, EightThreadsAtOnceGiveTheSingleThreadedAnswers) {
  std::vector<Inputs> cases;
  for (const Inputs& c : AllInputs())
    if (c.result_link == nullptr && !c.options.file_size_limit && !c.options.stack_limit) cases.push_back(c);
  std::vector<pointside_outcome> expected;
  std::vector<std::string> expected_audits;
  expected.reserve(cases.size());
  for (const Inputs& c : cases) {
    expected.push_back(Compute(c));
    expected_audits.push_back(AuditLine(Audit(c)));
  }
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  int mismatches[kThreads] = {};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
          std::size_t i = (k + static_cast<std::size_t>(t) * 7) % cases.size();
          pointside_outcome out = Compute(cases[i]);
          if (!SameOutcome(out, expected[i])) ++mismatches[t];
          if (AuditLine(Audit(cases[i])) != expected_audits[i]) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// The caller's rounding, flags and masks are none of the run's, and are
// theirs again after every call, on success and after an error.
TEST(Library, LeavesTheCallersFloatingPointEnvironmentAsFound) {
  const Inputs cases[] = {
      {"success", "0 0 1 0", "0 -1 0 1"},
      {"overflow at a store", "0 0 0 1e300", "1e300 0 0 0"},
      {"invalid operation", "0 0 1 0", "1e5120 0 0 0"},
  };
  for (const Inputs& c : cases) {
    SCOPED_TRACE(c.name);
    const pointside_outcome expected = Compute(c);
    const std::string expected_picture = Svg(c);
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    volatile double third = 1.0;
    third = third / 3.0;  // raises the inexact flag
#if defined(__x86_64__)
    // Single precision and rounding down on the x87, a word no run uses;
    // flush to zero, denormals as zero and rounding up in MXCSR.
    const std::uint16_t x87_word = 0x047F;
    std::uint32_t mxcsr = 0;
    asm volatile("fldcw %0" : : "m"(x87_word));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr = (mxcsr & ~0x6000u) | 0x4000u | 0x8040u;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    std::uint16_t word_before = 0, status_before = 0, word_after = 0, status_after = 0;
    std::uint32_t mxcsr_before = 0, mxcsr_after = 0;
    asm volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2" : "=m"(word_before), "=m"(status_before), "=m"(mxcsr_before));
#endif
    const int flags_before = std::fetestexcept(FE_ALL_EXCEPT);
    const int rounding_before = std::fegetround();
    ASSERT_NE(flags_before & FE_INEXACT, 0);
    const pointside_outcome out = Compute(c);
    const pointside_audit_outcome audit = Audit(c);
    const std::string picture = Svg(c);
    ScratchDir dir;
    Prepare(dir.path(), c);
    pointside_outcome in_directory;
    pointside_run_directory(dir.path().c_str(), &in_directory);
#if defined(__x86_64__)
    asm volatile("fnstcw %0\n\tfnstsw %1\n\tstmxcsr %2" : "=m"(word_after), "=m"(status_after), "=m"(mxcsr_after));
    EXPECT_EQ(word_after, word_before);
    EXPECT_EQ(status_after, status_before);
    EXPECT_EQ(mxcsr_after, mxcsr_before);
    EXPECT_EQ(word_before, 0x047F);
#endif
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), flags_before);
    EXPECT_EQ(std::fegetround(), rounding_before);
    std::fesetenv(FE_DFL_ENV);
    EXPECT_TRUE(SameOutcome(out, expected));
    EXPECT_TRUE(SameOutcome(in_directory, expected));
    EXPECT_EQ(audit.verdict, out.status == 0 ? POINTSIDE_AUDIT_SAME : POINTSIDE_AUDIT_FAILED);
    EXPECT_EQ(picture, expected_picture);
  }
}

#if defined(__x86_64__)
// The x87 status flags a caller had raised are still raised after the call,
// and none of the run's are added: the precision flag, for one, is what a
// caller checks after its own inexact work, and the run would clear it.
TEST(Library, LeavesTheCallersX87StatusFlagsAsFound) {
  const Inputs cases[] = {
      {"success", "0 0 1 0", "0 -1 0 1"},
      {"overflow at a store", "0 0 0 1e300", "1e300 0 0 0"},
      {"invalid operation", "0 0 1 0", "1e5120 0 0 0"},
  };
  // Precision, underflow and zero divide raised; every condition masked, so
  // no flag is pending as a trap.
  constexpr std::uint16_t kCallersFlags = 0x0020 | 0x0010 | 0x0004;
  for (const Inputs& c : cases) {
    SCOPED_TRACE(c.name);
    struct {
      std::uint32_t control, status, rest[5];
    } environment{};
    asm volatile("fninit\n\tfnstenv %0" : "=m"(environment));
    environment.status = (environment.status & ~0x3Fu) | kCallersFlags;
    asm volatile("fldenv %0" : : "m"(environment));
    std::uint16_t before = 0, after = 0;
    asm volatile("fnstsw %0" : "=m"(before));
    ASSERT_EQ(before & 0x3F, kCallersFlags);
    const pointside_outcome out = Compute(c);
    Audit(c);
    asm volatile("fnstsw %0" : "=m"(after));
    asm volatile("fninit");
    EXPECT_EQ(after & 0x3F, kCallersFlags);
    EXPECT_EQ(after, before);
    EXPECT_EQ(out.status, c.name == "success" ? 0 : 1);
  }
}
#endif

}  // namespace
}  // namespace pointside::testing
