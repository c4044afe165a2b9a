/*
 * A child's start: signals that come before its set-up meet the default
 * action, never the program's handler; ignored ones stay ignored only when
 * asked; only the descriptors given stay open, in order; its limits hold.
 */
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

using namespace platform;

// Forks, runs body in the child (its result the exit status), and gives
// the child's wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t child = ForkWithSignalsHeld();
  if (child == 0)
    _exit(body());
  EXPECT_GT(child, 0);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return status;
}

// A signal raised in the child before its set-up, with the program's
// handler on SIGUSR1 and SIGUSR2 ignored: whether the child ends by it.
TEST(ChildSetUp, ASignalBeforeTheSetUpMeetsTheDefaultActionNeverTheHandler) {
  const struct {
    bool keep_ignored;
    int raised;
    int ends_by;  // 0: exits with 0
  } cases[] = {
      {true, SIGUSR1, SIGUSR1},
      {false, SIGUSR1, SIGUSR1},
      {true, SIGUSR2, 0},
      {false, SIGUSR2, SIGUSR2},
      {true, SIGPIPE, SIGPIPE},  // the program's own ignore is never passed on
  };
  struct sigaction handler {};
  handler.sa_handler = [](int) { _exit(42); };
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous[3] {};
  sigaction(SIGUSR1, &handler, &previous[0]);
  sigaction(SIGUSR2, &ignore, &previous[1]);
  sigaction(SIGPIPE, &ignore, &previous[2]);
  for (const auto& each : cases) {
    const int status = InChild([&] {
      raise(each.raised);  // held until the set-up lets it in
      ChildSetUp set_up;
      set_up.keep_ignored = each.keep_ignored;
      SetUpChild(set_up);
      return 0;
    });
    SCOPED_TRACE(testing::Message() << "keep_ignored " << each.keep_ignored << ", signal "
                                    << each.raised);
    if (each.ends_by == 0) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), each.ends_by);
    }
  }
  sigaction(SIGUSR1, &previous[0], nullptr);
  sigaction(SIGUSR2, &previous[1], nullptr);
  sigaction(SIGPIPE, &previous[2], nullptr);
}

// The descriptors given come to 0, 1 ... in order, even when one given sits
// where another goes; every other one is closed; the limits are set.
TEST(ChildSetUp, OnlyTheDescriptorsGivenStayInOrderAndTheLimitsHold) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int stray = open("/dev/null", O_RDONLY);  // not CLOEXEC: only the set-up closes it
  ASSERT_GE(stray, 0);
  const int status = InChild([&] {
    // Standard input goes to 1, the pipe's write end to 0 and 2.
    const int given[] = {ends[1], STDIN_FILENO, ends[1]};
    const ChildLimit limits[] = {{RLIMIT_NOFILE, 64, 64}};
    ChildSetUp set_up;
    set_up.descriptors = given;
    set_up.limits = limits;
    if (!SetUpChild(set_up))
      return 10;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur != 64)
      return 11;
    if (fcntl(3, F_GETFD) != -1 || fcntl(stray, F_GETFD) != -1)
      return 12;
    return write(0, "a", 1) == 1 && write(2, "b", 1) == 1 ? 0 : 13;
  });
  close(ends[1]);
  close(stray);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char got[3] = {};
  EXPECT_EQ(read(ends[0], got, sizeof got), 2);
  EXPECT_STREQ(got, "ab");
  close(ends[0]);
}

}  // namespace
