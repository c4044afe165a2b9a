/*
 * The ending signals' handlers, each in a process of its own: one ending at
 * a time (a second signal during the first's finish waits), and nothing of
 * the parent's done in a forked child that inherits them.
 */
#include "platform/process/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

using namespace platform;

int hook_pipe = -1;

// The ending hook: says it ran, after a second ending signal came meanwhile.
void NoteHookRan() {
  raise(SIGINT);
  const char mark = 'h';
  if (write(hook_pipe, &mark, 1) < 0) {
  }
}

// Runs body in a child with the handlers installed; its wait status, and
// whether the hook ran in it or in a child of it.
int InChild(void (*body)(), bool& hook_ran) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    hook_pipe = fds[1];
    SetEndingSignalHook(&NoteHookRan);
    InstallSignalHandlers();
    body();
    _exit(0);
  }
  close(fds[1]);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  char mark = 0;
  hook_ran = read(fds[0], &mark, 1) == 1;
  close(fds[0]);
  return status;
}

TEST(EndingSignals, ASecondSignalWaitsForTheFirstsFinish) {
  bool hook_ran = false;
  const int status = InChild([] { raise(SIGTERM); }, hook_ran);
  EXPECT_TRUE(hook_ran);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

TEST(EndingSignals, AForkedChildTakesTheDefaultAction) {
  bool hook_ran = false;
  const int status = InChild(
      [] {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
          raise(SIGTERM);
          _exit(0);
        }
        int grandchild_status = 0;
        waitpid(grandchild, &grandchild_status, 0);
        // Killed by the signal itself, as with no handler at all.
        _exit(WIFSIGNALED(grandchild_status) && WTERMSIG(grandchild_status) == SIGTERM ? 7 : 8);
      },
      hook_ran);
  EXPECT_FALSE(hook_ran);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
