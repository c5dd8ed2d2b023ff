#include "outputs/interruptCleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "outputs/outputFolder.h"
#include "outputs/tempFolders.h"

namespace {

constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGALRM};
// Raised in the thread that wrote: handed on to the cleanup thread.
constexpr int kWritersSignals[] = {SIGPIPE, SIGXFSZ};

std::atomic<bool> cleanupStarted{false};
// Shared by the creators of temporary files, taken whole by the cleanup.
std::shared_mutex creations;
pthread_t cleanupThread;  // set before the writers' handler is installed

// Removes every temporary folder, once no creation is under way.
void removeAllTempFolders() {
  std::unique_lock<std::shared_mutex> noCreation(creations);
  removeOwnTempFolders();
}

// Ends the process by the signal, with its default action.
[[noreturn]] void endBy(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);  // pending on this thread until it is unblocked
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal);  // not reached: the signal ends the process
}

void* acceptSignals(void* set) {
  const sigset_t signals = *static_cast<const sigset_t*>(set);  // blocked here from the start
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  cleanupStarted.store(true);
  // The temporary folders first: their makers may wait for the output gate,
  // which the listing below keeps to the end.
  removeAllTempFolders();
  stopOutputs(signal);  // every file written so far is listed as it is; no new one is made
  endBy(signal);
}

// SIGPIPE and SIGXFSZ come to the thread that wrote: hand them to the
// cleanup thread, where they wait for sigwait (blocked there until then).
extern "C" void forwardWritersSignal(int signal) {
  const int savedErrno = errno;
  pthread_kill(cleanupThread, signal);
  errno = savedErrno;
}

// Blocks the calling thread until the signal being handled ends the process.
[[noreturn]] void waitForInterruptEnd() {
  for (;;) pause();
}

bool isIgnored(int signal) {
  struct sigaction current;
  return sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN;
}

}  // namespace

void installInterruptCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    static sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kSignals)
      if (!isIgnored(signal)) sigaddset(&signals, signal);
    sigset_t writers;
    sigemptyset(&writers);
    for (const int signal : kWritersSignals)
      if (sigismember(&signals, signal) == 1) sigaddset(&writers, signal);
    // Blocked here and in every thread started from now on, the cleanup
    // thread included (it waits for them); the writers' signals are open
    // again to the writers, and their handler, installed once the cleanup
    // thread exists, passes them on without waiting for it to run.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    const bool started = pthread_create(&cleanupThread, &detached, acceptSignals, &signals) == 0;
    pthread_attr_destroy(&detached);
    for (const int signal : kWritersSignals) {
      if (!started || sigismember(&writers, signal) != 1) continue;
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_handler = forwardWritersSignal;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
    // Without a cleanup thread nothing would take the others: left as they were.
    pthread_sigmask(SIG_UNBLOCK, started ? &writers : &signals, nullptr);
  });
}

TTempFileCreation::TTempFileCreation() {
  creations.lock_shared();
  if (!cleanupStarted.load()) return;
  creations.unlock_shared();
  waitForInterruptEnd();
}

TTempFileCreation::~TTempFileCreation() { creations.unlock_shared(); }

