#include "run/program.h"

#include "errors/faults.h"
#include "errors/raise.h"
#include "errors/report.h"
#include "float/checked.h"
#include "textio/realtext.h"
#include "textio/sysfile.h"
#include "textio/textfile.h"

namespace pointside {

namespace {

RunVariables g_vars;
RunFiles g_files;

// An input file of four numbers and the failing points of its steps.
struct InputSteps {
  const char* name;
  Site open_check, read_check, close_check;
  Site reads[4], stores[4];
};

constexpr InputSteps kProbeSteps{"polygon.sol",
                                 Site::kCheckOpenProbe,
                                 Site::kCheckReadProbe,
                                 Site::kCheckCloseProbe,
                                 {Site::kReadP1x, Site::kReadP1y, Site::kReadP2x, Site::kReadP2y},
                                 {Site::kStoreP1x, Site::kStoreP1y, Site::kStoreP2x, Site::kStoreP2y}};
constexpr InputSteps kSegmentSteps{"original.sol",
                                   Site::kCheckOpenSegment,
                                   Site::kCheckReadSegment,
                                   Site::kCheckCloseSegment,
                                   {Site::kReadAx, Site::kReadAy, Site::kReadBx, Site::kReadBy},
                                   {Site::kStoreAx, Site::kStoreAy, Site::kStoreBx, Site::kStoreBy}};

// Open, one read statement, close, each followed by its check.  The read
// statement stores each number before reading the next and then skips the
// rest of the line, with no check in between.
void ReadInputFile(TTextFile& file, const InputSteps& steps, double* const targets[4]) {
  OpenForReading(file, steps.name);
  IoCheck(steps.open_check);
  for (int i = 0; i < 4; ++i) CheckedStore(ReadReal(file, steps.reads[i]), *targets[i], steps.stores[i]);
  SkipLine(file);
  IoCheck(steps.read_check);
  CloseFile(file);
  IoCheck(steps.close_check);
}

}  // namespace

void InitializeRuntime(const PlatformSettings& platform) {
  InitializeFloatingPoint(platform);
  InitializeStandardFiles();
  InstallErrorHooks();
}

void StartProgram(const PlatformSettings& platform) {
  // A fault signal from another process waits until it can be reported; a
  // real fault cannot arise in these steps.
  HoldFaultSignals();
  ConsoleFlag = true;
  StopHook = &StopProgram;
  ReserveStandardHandles();
  InstallFaultHandlers();
  InitializeRuntime(platform);
  ReleaseFaultSignals();
}

void ComputeSide(double px, double py, const RunVariables& v, double& side, Site compute, Site store) {
  Extended t1 = CheckedSubDoubles(px, v.Ax, compute);
  Extended t2 = CheckedSubDoubles(v.By, v.Ay, compute);
  Extended t3 = CheckedMul(t1, t2, compute);
  Extended t4 = CheckedSubDoubles(py, v.Ay, compute);
  Extended t5 = CheckedSubDoubles(v.Bx, v.Ax, compute);
  Extended t6 = CheckedMul(t4, t5, compute);
  Extended t7 = CheckedSub(t3, t6, compute);
  CheckedStore(t7, side, store);
}

void RunProgram(const PlatformSettings& platform) {
  StartProgram(platform);
  RunSequence(g_vars);
  StopProgram(0);
}

void RunSequence(RunVariables& v) { RunSequence(v, g_files); }

void RunSequence(RunVariables& v, RunFiles& files) {
  double* const probe[4] = {&v.P1x, &v.P1y, &v.P2x, &v.P2y};
  ReadInputFile(files.probe, kProbeSteps, probe);
  double* const segment[4] = {&v.Ax, &v.Ay, &v.Bx, &v.By};
  ReadInputFile(files.segment, kSegmentSteps, segment);

  TTextFile& result = files.result;
  CreateForWriting(result, "mertol.sol");
  IoCheck(Site::kCheckCreateResult);

  ComputeSide(v.P1x, v.P1y, v, v.Side1, Site::kComputeSide1, Site::kStoreSide1);
  ComputeSide(v.P2x, v.P2y, v, v.Side2, Site::kComputeSide2, Site::kStoreSide2);

  // The stored doubles are written, not the extended intermediates.
  WriteReal(result, WidenExactly(v.Side1), 3, 3, Site::kWriteSide1);
  WriteChar(result, ' ');
  WriteReal(result, WidenExactly(v.Side2), 3, 3, Site::kWriteSide2);
  WriteLineEnd(result);
  IoCheck(Site::kCheckWriteResult);

  CloseFile(result);
  IoCheck(Site::kCheckCloseResult);
}

void (*AfterErrorHooksRemoved)() = nullptr;

void StopProgram(std::int32_t status) {
  // The hooks that report a fault signal from another process are about to
  // go: from here on one waits, held, and the exit ends it unreported (the
  // run is over either way), instead of reaching a handler without hooks.
  HoldFaultSignals();
  ExitStatus = status;
  WriteRuntimeErrorLineIfDue();
  // Finalization in the reverse order of start-up.  The program's own files
  // are neither flushed nor closed: what a failed run left in a buffer is lost.
  RemoveErrorHooks();
  if (AfterErrorHooksRemoved != nullptr) AfterErrorHooksRemoved();
  CloseFile(StdInputText);
  CloseFile(StdOutputText);
  CloseFile(StdErrorText);
  RemoveFaultHandlers();
  EndProcess(ExitStatus);
}

}  // namespace pointside
