/*
 * Signal handlers and the terminal give-back they share. Everything a handler
 * touches is prepared beforehand in static storage.
 */
#include "platform/process/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct GiveBack {
  volatile sig_atomic_t armed = 0;
  int out_fd = -1;
  int in_fd = -1;
  termios saved{};
  char sequence[256] = {};
  std::size_t length = 0;
};

GiveBack give_back;
// The process that installed the handlers: a child forked from it that
// inherits them takes the signals' default actions instead.
volatile pid_t owner_pid = 0;
volatile sig_atomic_t resize_marked = 0;
void (*ending_hook)() = nullptr;
volatile sig_atomic_t resume_marked = 0;
volatile sig_atomic_t given_back_for_stop = 0;

// Writes the prepared bytes and restores the saved modes; stays armed.
void WriteGiveBack() {
  if (!give_back.armed)
    return;
  std::size_t written = 0;
  while (written < give_back.length) {
    const ssize_t n =
        write(give_back.out_fd, give_back.sequence + written, give_back.length - written);
    if (n <= 0)
      break;
    written += static_cast<std::size_t>(n);
  }
  tcsetattr(give_back.in_fd, TCSANOW, &give_back.saved);
}

void GiveTerminalBack() {
  WriteGiveBack();
  give_back.armed = 0;
}

// In a child that inherited the handlers: the signal's default action, as
// though none had been installed. True when that was so (and it returns at
// all: an ignored or held signal).
bool TakeDefaultActionInChild(int signal_number) {
  if (::getpid() == owner_pid)
    return false;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  return true;
}

void OnEndingSignal(int signal_number) {
  if (TakeDefaultActionInChild(signal_number))
    _exit(128 + signal_number);
  GiveTerminalBack();
  if (ending_hook != nullptr)
    ending_hook();
  _exit(128 + signal_number);
}

// What each crash signal did before: the default action, or a sanitizer's report.
struct sigaction previous_crash_actions[NSIG];

void OnCrashSignal(int signal_number) {
  if (::getpid() == owner_pid)
    GiveTerminalBack();
  sigaction(signal_number, &previous_crash_actions[signal_number], nullptr);
  raise(signal_number);
}

void OnResize(int) {
  resize_marked = 1;
}

void OnContinue(int) {
  resume_marked = 1;
}

void OnStop(int);

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

// Gives the terminal back, stops with the default action, and when continued
// leaves the display to take the terminal again.
void OnStop(int) {
  const int saved_errno = errno;
  if (TakeDefaultActionInChild(SIGTSTP)) {
    errno = saved_errno;
    return;
  }
  WriteGiveBack();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTSTP, &default_action, nullptr);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigset_t previous;
  sigprocmask(SIG_UNBLOCK, &stop_only, &previous);
  raise(SIGTSTP);  // the process stops here until it is continued
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  InstallStopHandler();
  given_back_for_stop = 1;
  resume_marked = 1;
  errno = saved_errno;
}

constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

void AddEndingSignals(sigset_t& set) {
  for (int signal_number : kEndingSignals)
    sigaddset(&set, signal_number);
}

// Installs handler for signal_number; held, the signals of held stay back
// while it runs.
void Install(int signal_number, void (*handler)(int), int flags,
             struct sigaction* previous = nullptr, const sigset_t* held = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (held != nullptr)
    action.sa_mask = *held;
  action.sa_flags = flags;
  sigaction(signal_number, &action, previous);
}

}  // namespace

void InstallSignalHandlers() {
  owner_pid = ::getpid();
  // One ending at a time: a second signal waits for the first's end, which
  // never comes.
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(ending);
  for (int signal_number : kEndingSignals)
    Install(signal_number, OnEndingSignal, 0, nullptr, &ending);
  // Once only: a second time would take our own handler for the one before.
  static bool crash_handlers_installed = false;
  if (!crash_handlers_installed) {
    for (int signal_number :
         {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGQUIT, SIGTRAP, SIGILL, SIGSYS, SIGXCPU, SIGXFSZ}) {
      Install(signal_number, OnCrashSignal, SA_NODEFER, &previous_crash_actions[signal_number]);
    }
    crash_handlers_installed = true;
  }
  Install(SIGPIPE, SIG_IGN, 0);
  // No SA_RESTART: a key wait in poll() wakes up to redraw.
  Install(SIGWINCH, OnResize, 0);
  // Restarted calls, so a printer write is not cut short by a stop; poll()
  // wakes up all the same. A stop ignored by whoever started us stays ignored.
  struct sigaction current_stop {};
  sigaction(SIGTSTP, nullptr, &current_stop);
  if (current_stop.sa_handler != SIG_IGN)
    InstallStopHandler();
  Install(SIGCONT, OnContinue, SA_RESTART);
}

void SetEndingSignalHook(void (*hook)()) {
  ending_hook = hook;
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  AddEndingSignals(ending);
  sigprocmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void ArmTerminalGiveBack(int out_fd, int in_fd, const termios& saved,
                         std::string_view reset_sequence) {
  give_back.armed = 0;
  give_back.out_fd = out_fd;
  give_back.in_fd = in_fd;
  give_back.saved = saved;
  give_back.length = std::min(reset_sequence.size(), sizeof give_back.sequence - 1);
  std::memcpy(give_back.sequence, reset_sequence.data(), give_back.length);
  give_back.armed = 1;
}

void DisarmTerminalGiveBack() {
  give_back.armed = 0;
}

void GiveTerminalBackNow() {
  GiveTerminalBack();
}

namespace {

// True when mark was set; clears it.
bool TakeMark(volatile sig_atomic_t& mark) {
  if (!mark)
    return false;
  mark = 0;
  return true;
}

}  // namespace

bool TakeResizeMark() {
  return TakeMark(resize_marked);
}

void MarkResize() {
  resize_marked = 1;
}

ResumeMark TakeResumeMark() {
  if (!TakeMark(resume_marked))
    return ResumeMark::None;
  return TakeMark(given_back_for_stop) ? ResumeMark::AfterGiveBack : ResumeMark::AfterOutsideStop;
}

void SuspendProcess() {
  // The whole job stops, as when the terminal itself sends Ctrl+Z.
  kill(0, SIGTSTP);
}

}  // namespace platform
