// Time per call of ParseReal and of FormatReal (width 3, 3 decimals) beside
// the C library's strtold and snprintf("%.3Lf") on the same inputs, the two
// ratios against their targets, and the heap allocations of one pass of each.
//
//   conversions_bench [Google Benchmark flags]
//
// The four timings are Google Benchmark runs; every iteration goes over the
// whole input set once, so items/s is calls per second, and the repetitions
// of the four run in random interleaved order.  The ratios are taken from
// those very runs (a reporter records every repetition as the console prints
// the aggregates): CPU time per call of the fastest repetition, with the
// median beside it.  A ratio above its target is marked OVER but does not
// change the exit status; a setup failure (an input that either side does not
// read whole, or an allocation counter that does not count) exits with 2.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "float/control.h"
#include "float/extended.h"
#include "textio/realtext.h"

// ---------------------------------------------------------------------------
// Counting allocator.  The C library's malloc family and the C++ allocation
// functions are replaced for the whole process; both forward to the C
// library's own allocator under its internal names and count the calls.  The
// C library routes its internal allocations (those of strtold and snprintf
// among them) through the replaced malloc as well.

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// Only the benchmark's own thread allocates while it counts, so a plain load
// and store suffice; they keep the bookkeeping off the measured paths' cost.
std::atomic<std::uint64_t> g_allocations{0};

void CountAllocation() {
  g_allocations.store(g_allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

std::uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

void* NewBlock(std::size_t size) {
  CountAllocation();
  return __libc_malloc(size == 0 ? 1 : size);
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment) {
  CountAllocation();
  return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

void* NewBlockOrThrow(std::size_t size) {
  if (void* block = NewBlock(size)) return block;
  throw std::bad_alloc();
}

void* NewAlignedBlockOrThrow(std::size_t size, std::align_val_t alignment) {
  if (void* block = NewAlignedBlock(size, alignment)) return block;
  throw std::bad_alloc();
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  CountAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
  CountAllocation();
  return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}

void* operator new(std::size_t size) { return NewBlockOrThrow(size); }
void* operator new[](std::size_t size) { return NewBlockOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAlignedBlockOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAlignedBlockOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return NewAlignedBlock(size, alignment);
}
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(block); }

namespace {

// ---------------------------------------------------------------------------
// The inputs: one fixed mix of 128 tokens, every one a number to both readers
// and all of them within the range of a double, as the program's own values
// are.  The format side writes the values that ParseReal reads from them.

// The rows group the inputs by kind; the layout is kept as written.
// clang-format off
constexpr const char* kTokenTexts[] = {
    // Short integers.
    "1", "2", "7", "10", "42", "-3", "-15", "100", "255", "-512", "1024", "9999", "65535", "-99999", "123456",
    "1000000", "2048", "-8",
    // Plain decimals, ties of the third decimal among them.
    "0.1", "0.5", "0.25", "-0.75", "123.456", "3.14159", "2.5", "-2.5", "0.001", "0.0005", "0.0055", "1.0005",
    "2.0005", "9.9995", "9.9996", "99.99", "1234.5", "-1234.5678", "-273.15", "6.02", "0.333", "12.5", "-0.0625",
    "1024.0009765625", "-12.75", "3.5", "-0.001", "150.125", "-42.0", "7.25", "0.04", "-1000.5", "0.2", "31.4159",
    // Mantissas of 17 to 20 digits, where the digit steps start to round.
    "12345678901234567", "98765432109876543", "18446744073709551615", "18446744073709551617",
    "99999999999999999999", "0.12345678901234567", "0.98765432109876543210", "3.1415926535897932385",
    "-2.7182818284590452354", "1.4142135623730950488", "-0.57721566490153286061", "123456789.123456789",
    "123456789012.3456", "-98765.432109876543210", "0.33333333333333333333", "0.66666666666666666667",
    "1.0000000000000000001", "-9.9999999999999999999", "4503599627370496.5", "9007199254740993",
    // Exponents, small and large.
    "1e5", "1E-5", "2.5e-3", "-7.5e-1", "6.02214076e23", "1.602176634e-19", "-9.1093837015e-31", "1e10", "1e-10",
    "3e38", "1.17549435e-38", "1e100", "1e-100", "-1e200", "1e-200", "1.5e300", "1e-300", "-1.5e300",
    "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324", "-4.9e-324", "1e126", "10e125", "1E+05",
    "0.1E6", "12.5e-2", "-3.75E+2", "1e22", "1e23", "8.5e-7", "-6.25e-5",
    // Around 2^120, where the writing switches to the scientific form.
    "1329227995784915872903807060280344576", "1329227995784915725000000000000000000",
    "-1329227995784915872903807060280344576", "1329227995784915872903807060280344575", "1.329227995784915872e36",
    "1.3292279957849158e36", "1.32922799578491587e36", "2.6584559915698317e36", "6.6461399789245794e35", "1e36",
    "-1e36", "1.5e37", "-1.5e37", "1.29e38", "1e35", "9.99e35",
    // Zeros.
    "0", "-0", "0.0", "0.000", "0e0", "-0.0", "0E+10", "-0.0e-5",
};
// clang-format on
constexpr int kInputCount = static_cast<int>(std::size(kTokenTexts));
static_assert(kInputCount >= 64 && kInputCount <= 256);

// Zero-terminated copies in fixed buffers, made before any timing: ParseReal
// takes the bytes and the length, strtold the same bytes up to the zero.
struct Token {
  char text[pointside::kMaxTokenLength + 1];
  int length;
};
Token g_tokens[kInputCount];
pointside::Extended g_values[kInputCount];
// The same values as the reference's own type (the x87 format on x86-64).
long double g_reference_values[kInputCount];

constexpr int kFormatWidth = 3;
constexpr int kFormatDecimals = 3;
// "%.3Lf" writes every integer digit: about 310 bytes for the largest double.
constexpr std::size_t kPrintfBufferSize = 512;

// One pass of each conversion over the whole input set.  The result of every
// call escapes, so none of them can be dropped or hoisted.

void ParsePass() {
  for (const Token& token : g_tokens) {
    pointside::ParseResult result =
        pointside::ParseReal(reinterpret_cast<const unsigned char*>(token.text), token.length);
    benchmark::DoNotOptimize(result);
  }
}

void StrtoldPass() {
  for (const Token& token : g_tokens) {
    char* end;
    long double value = std::strtold(token.text, &end);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(end);
  }
}

void FormatPass() {
  char text[pointside::kMaxFormattedLength + 1];
  for (const pointside::Extended& value : g_values) {
    int length = pointside::FormatReal(value, kFormatWidth, kFormatDecimals, text);
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
}

void SnprintfPass() {
  char text[kPrintfBufferSize];
  for (long double value : g_reference_values) {
    int length = std::snprintf(text, sizeof text, "%.3Lf", value);
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
}

void RunPasses(benchmark::State& state, void (*pass)()) {
  for (auto _ : state) pass();
  state.SetItemsProcessed(state.iterations() * kInputCount);
}

// ---------------------------------------------------------------------------
// Setup and checks, outside every timing.

[[noreturn]] void SetupFailure(const char* what, const char* token) {
  std::fprintf(stderr, "conversions_bench: %s: '%s'\n", what, token);
  std::exit(2);
}

void PrepareTokens() {
  for (int i = 0; i < kInputCount; ++i) {
    std::size_t length = std::strlen(kTokenTexts[i]);
    if (length == 0 || length > static_cast<std::size_t>(pointside::kMaxTokenLength))
      SetupFailure("token length out of range", kTokenTexts[i]);
    std::memcpy(g_tokens[i].text, kTokenTexts[i], length + 1);
    g_tokens[i].length = static_cast<int>(length);
  }
}

void PrepareValues() {
  for (int i = 0; i < kInputCount; ++i) {
    const Token& token = g_tokens[i];
    pointside::ParseResult result =
        pointside::ParseReal(reinterpret_cast<const unsigned char*>(token.text), token.length);
    if (!result.accepted) SetupFailure("ParseReal rejects", token.text);
    g_values[i] = result.value;
    std::memcpy(&g_reference_values[i], &result.value, 10);
  }
}

// Both readers must take every token whole and both writers must have room,
// or the runs would time something else than the conversions compared.
void CheckInputs() {
  for (int i = 0; i < kInputCount; ++i) {
    char* end;
    (void)std::strtold(g_tokens[i].text, &end);
    if (end != g_tokens[i].text + g_tokens[i].length) SetupFailure("strtold stops early in", g_tokens[i].text);
    char text[kPrintfBufferSize];
    int length = pointside::FormatReal(g_values[i], kFormatWidth, kFormatDecimals, text);
    if (length < 1 || length > pointside::kMaxFormattedLength)
      SetupFailure("FormatReal length out of range for", g_tokens[i].text);
    length = std::snprintf(text, sizeof text, "%.3Lf", g_reference_values[i]);
    if (length < 1 || static_cast<std::size_t>(length) >= sizeof text)
      SetupFailure("snprintf buffer too small for", g_tokens[i].text);
  }
}

std::uint64_t AllocationsOfPass(void (*pass)()) {
  std::uint64_t before = Allocations();
  pass();
  return Allocations() - before;
}

// Counts of zero mean something only if the counter sees allocations at all:
// one made here through operator new and one made inside the C library.
void CheckCounting() {
  std::uint64_t before = Allocations();
  int* number = new int(1);
  benchmark::DoNotOptimize(number);
  delete number;
  char* copy = strdup("counted");
  benchmark::DoNotOptimize(copy);
  std::free(copy);
  if (Allocations() - before != 2) {
    std::fprintf(stderr, "conversions_bench: the counting allocator missed allocations (%llu of 2)\n",
                 static_cast<unsigned long long>(Allocations() - before));
    std::exit(2);
  }
}

std::uint16_t ControlWord() {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

// ---------------------------------------------------------------------------
// The console output, and the per-call times recorded from the same runs.

// Background load only ever adds time, so the fastest repetition is the
// closest to a conversion's own cost; the ratios are judged on it, and the
// median is shown beside it.
constexpr int kRepetitions = 20;
constexpr double kSecondsPerRepetition = 0.05;

// Prints the aggregates of every benchmark and keeps the CPU time per call of
// each of its repetitions.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        per_call_ns_[run.run_name.function_name].push_back(1e9 * run.cpu_accumulated_time /
                                                           static_cast<double>(run.iterations) / kInputCount);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  struct PerCall {
    double fastest_ns;
    double median_ns;
    std::size_t repetitions;  // 0: the benchmark did not run
  };
  PerCall Get(const std::string& name) const {
    auto it = per_call_ns_.find(name);
    if (it == per_call_ns_.end() || it->second.empty()) return {0.0, 0.0, 0};
    std::vector<double> times = it->second;
    std::sort(times.begin(), times.end());
    std::size_t n = times.size();
    double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    return {times.front(), median, n};
  }

 private:
  std::map<std::string, std::vector<double>> per_call_ns_;
};

constexpr const char* kParseName = "ParseReal";
constexpr const char* kStrtoldName = "strtold";
constexpr const char* kFormatName = "FormatReal_w3_d3";
constexpr const char* kSnprintfName = "snprintf_%.3Lf";

void PrintRatio(const RecordingReporter& reporter, const char* ours, const char* theirs, double target) {
  RecordingReporter::PerCall a = reporter.Get(ours);
  RecordingReporter::PerCall b = reporter.Get(theirs);
  if (a.repetitions == 0 || b.repetitions == 0) {
    std::printf("  %-17s %-15s  not measured (filtered out?)\n", ours, theirs);
    return;
  }
  double ratio = a.fastest_ns / b.fastest_ns;
  std::printf("  %-17s %6.1f [%6.1f]   %-15s %6.1f [%6.1f]   ratio %5.3f [%5.3f]   target <= %-7g  %s\n", ours,
              a.fastest_ns, a.median_ns, theirs, b.fastest_ns, b.median_ns, ratio, a.median_ns / b.median_ns, target,
              ratio <= target ? "PASS" : "OVER");
}

std::size_t Repetitions(const RecordingReporter& reporter) {
  std::size_t fewest = 0;
  for (const char* name : {kParseName, kStrtoldName, kFormatName, kSnprintfName}) {
    std::size_t n = reporter.Get(name).repetitions;
    if (n != 0 && (fewest == 0 || n < fewest)) fewest = n;
  }
  return fewest;
}

}  // namespace

int main(int argc, char** argv) {
  // The state the program runs its conversions in.
  pointside::ResetFloatingPoint();
  const std::uint16_t control_word = ControlWord();

  // Repetitions in random interleaved order, so that both sides of a ratio
  // meet the same background load; a flag given on the command line, which
  // comes later, still decides.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave);
  int arg_count = static_cast<int>(args.size());
  benchmark::Initialize(&arg_count, args.data());
  if (benchmark::ReportUnrecognizedArguments(arg_count, args.data())) return 1;

  CheckCounting();
  PrepareTokens();
  PrepareValues();

  // Allocation counts of a first pass, which may include a lazy set-up of the
  // C library's conversions, and of a second one, when any such set-up is done.
  void (*const passes[])() = {&ParsePass, &FormatPass, &StrtoldPass, &SnprintfPass};
  const char* const pass_names[] = {"ParseReal", "FormatReal (w 3, d 3)", "strtold", "snprintf \"%.3Lf\""};
  std::uint64_t first[4], second[4];
  for (int i = 0; i < 4; ++i) first[i] = AllocationsOfPass(passes[i]);
  for (int i = 0; i < 4; ++i) second[i] = AllocationsOfPass(passes[i]);

  CheckInputs();

  std::printf(
      "%d inputs: short integers, decimals, 17-20 digit mantissas, exponents from 1e-324 to 1.8e308,\n"
      "values around 2^120 and zeros; the format side writes the values ParseReal reads from them.\n\n",
      kInputCount);

  for (auto [name, pass] : {std::pair{kParseName, &ParsePass}, std::pair{kStrtoldName, &StrtoldPass},
                            std::pair{kFormatName, &FormatPass}, std::pair{kSnprintfName, &SnprintfPass}}) {
    benchmark::RegisterBenchmark(name, &RunPasses, pass)->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition);
  }
  RecordingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                   : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::fflush(stdout);

  std::printf("\nTime per call in ns (CPU time; fastest of %zu repetitions, median in brackets)\n",
              Repetitions(reporter));
  PrintRatio(reporter, kParseName, kStrtoldName, 0.5);
  PrintRatio(reporter, kFormatName, kSnprintfName, 0.33333);

  std::printf("\nHeap allocations in one pass over the %d inputs (malloc, calloc, realloc and operator new)\n",
              kInputCount);
  std::printf("  %-22s %10s %11s\n", "", "first pass", "second pass");
  for (int i = 0; i < 4; ++i) {
    std::printf("  %-22s %10llu %11llu", pass_names[i], static_cast<unsigned long long>(first[i]),
                static_cast<unsigned long long>(second[i]));
    if (i < 2) std::printf("   expected 0: %s", first[i] == 0 && second[i] == 0 ? "yes" : "NO");
    std::printf("\n");
  }

  if (ControlWord() != control_word)
    std::printf("\nwarning: the x87 control word changed during the runs (%04X, was %04X)\n", ControlWord(),
                control_word);

  benchmark::Shutdown();
  return 0;
}
