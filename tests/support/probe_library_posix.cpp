/*
 * Faults inside the C library by having it read a page mapped without access, and shows whether a
 * signal the process sends itself is blocked.
 */
#include "support/probe_library.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Inside the C library.
int FaultInSystemLibrary() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  Dl_info library{};
  if (page == MAP_FAILED || ::dladdr(reinterpret_cast<void*>(&::strverscmp), &library) == 0) return 98;
  std::printf("%s %llX %llX\n", library.dli_fname,
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(library.dli_fbase)),
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(page)));
  // The fault may end the process without flushing stdio, losing the line.
  std::fflush(stdout);
  return ::strverscmp(static_cast<const char*>(page), "1");
}

void SendFaultSignalToSelf(int signal) {
  ::kill(::getpid(), signal);
  sigset_t pending;
  sigemptyset(&pending);
  // A blocked signal stays pending after kill; one whose handler returned is no longer in the set.
  const bool held = ::sigpending(&pending) == 0 && sigismember(&pending, signal) == 1;
  const char* line = held ? "held\n" : "delivered\n";
  if (::write(STDOUT_FILENO, line, std::strlen(line)) < 0) return;
}
