// The test helpers that are the same on every system: catching what a run
// would raise, the bytes of a scratch directory's files, and the shorthand
// forms of starting the program.
#include "support/test_support.h"

#include <fstream>
#include <sstream>

#include "errors/raise.h"
#include "textio/iocode.h"

namespace pointside::testing {

namespace {

void ThrowRaise(Exception* error, ErrorAddress address) { throw Raised{error, address}; }
void ThrowFault(const FaultRecord& fault) {
  // The reset comes first, so that building the error object and unwinding do not run in the state
  // the fault left.
  ResetFloatingPoint();
  throw Raised{MakeFaultError(fault), fault.address};
}

}  // namespace

// The initializer list saves the old dispatch and control word before the body replaces the word,
// so nested catchers must end in reverse order.
RaiseCatcher::RaiseCatcher(std::uint16_t control_word)
    : previous_(SetErrorDispatch(ErrorDispatch{&ThrowRaise, &ThrowFault})), previous_word_(StartupControlWord) {
  SetStartupControlWord(control_word);
  ResetFloatingPoint();
  IoErrorCode = 0;
  ResetErrorArena();
  InstallErrorHooks();
}

RaiseCatcher::~RaiseCatcher() {
  RemoveErrorHooks();
  ResetErrorArena();
  SetErrorDispatch(previous_);
  // The word goes back before the reset, which would otherwise set the unit up under the test's
  // word.
  SetStartupControlWord(previous_word_);
  ResetFloatingPoint();
  IoErrorCode = 0;
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  // Any failed open counts as absent, a link whose target is missing included.
  if (!in) return "<absent>";
  std::ostringstream content;
  // An empty file sets only the fail bit of `content`, and the result is still "".
  content << in.rdbuf();
  return content.str();
}

RunResult RunIn(const std::string& dir, const std::string& program, bool close_stdout, bool close_stderr,
                const std::string& argument) {
  RunOptions options;
  options.close_stdout = close_stdout;
  options.close_stderr = close_stderr;
  options.argument = argument;
  // Passing a RunOptions picks the other overload, so this does not call itself.
  return RunIn(dir, program, options);
}

RunResult RunWithArguments(const std::string& dir, const std::string& program,
                           const std::vector<std::string>& arguments, bool close_stdout, bool close_stderr) {
  RunOptions options;
  options.close_stdout = close_stdout;
  options.close_stderr = close_stderr;
  // On POSIX systems an empty string in this list is still passed on, unlike an empty `argument`.
  options.arguments = arguments;
  return RunIn(dir, program, options);
}

}  // namespace pointside::testing
