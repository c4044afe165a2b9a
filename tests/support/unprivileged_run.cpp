// Checks run in a child as the user nobody.
#include "tests/support/unprivileged_run.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

std::string RunUnprivileged(const std::function<std::string()>& check) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0)
    throw std::runtime_error("no pipe for an unprivileged check");
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed for an unprivileged check");
  if (pid == 0) {
    close(pipe_fds[0]);
    constexpr id_t kNobody = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(125);
    std::string text;
    try {
      text = check();
    } catch (const std::exception& error) {
      text = std::string("threw: ") + error.what();
    }
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = write(pipe_fds[1], text.data() + done, text.size() - done);
      if (wrote <= 0)
        _exit(124);
      done += static_cast<std::size_t>(wrote);
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(pipe_fds[0], chunk, sizeof chunk);
    if (got > 0)
      text.append(chunk, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
      break;
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the unprivileged check ended with status " + std::to_string(status));
  return text;
}

}  // namespace testing_support
