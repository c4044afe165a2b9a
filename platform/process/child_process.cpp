// The start of a child process: forked with signals held, set up, then let in.
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

void ResetSignals(bool keep_ignored) {
  for (int n = 1; n < NSIG; ++n) {
    struct sigaction current {};
    if (keep_ignored && n != SIGPIPE && sigaction(n, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN)
      continue;
    signal(n, SIG_DFL);
  }
}

void LetSignalsIn() {
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

// Puts descriptors at 0, 1 ... and closes the rest; false with errno. A
// descriptor below their count is raised above it first, so no move
// overwrites another; the others take no descriptor more.
bool PlaceDescriptors(std::span<const int> descriptors) {
  const int count = static_cast<int>(descriptors.size());
  constexpr int kMostPlaced = 16;
  if (count > kMostPlaced) {
    errno = EINVAL;
    return false;
  }
  int sources[kMostPlaced];
  for (int i = 0; i < count; ++i) {
    sources[i] = descriptors[static_cast<std::size_t>(i)];
    if (sources[i] < count)
      sources[i] = fcntl(sources[i], F_DUPFD, count);
    if (sources[i] < 0)
      return false;
  }
  for (int target = 0; target < count; ++target) {
    if (dup2(sources[target], target) != target)
      return false;
  }
  close_range(static_cast<unsigned>(count), ~0U, 0);
  return true;
}

}  // namespace

AllSignalsHeld::AllSignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

AllSignalsHeld::~AllSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

pid_t ForkWithSignalsHeld() {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  const pid_t child = fork();
  if (child != 0) {
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = fork_error;
  }
  return child;
}

pid_t ForkForParentWithSignalsHeld() {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  // As fork(2) does, on the same stack, copied.
  const pid_t child = static_cast<pid_t>(
      syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
  if (child != 0) {
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = fork_error;
  }
  return child;
}

bool SetUpChild(const ChildSetUp& set_up) {
  ResetSignals(set_up.keep_ignored);
  for (const int n : set_up.ignored)
    signal(n, SIG_IGN);
  if (set_up.own_session)
    setsid();
  else
    setpgid(0, 0);
  if (set_up.parent != 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != set_up.parent)
      _exit(127);
  }
  for (const ChildLimit& limit : set_up.limits) {
    const rlimit values{limit.soft, limit.hard};
    setrlimit(limit.resource, &values);
  }
  if (!set_up.descriptors.empty() && !PlaceDescriptors(set_up.descriptors))
    return false;
  LetSignalsIn();
  return true;
}

}  // namespace platform
