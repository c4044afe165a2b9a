// Real tools run for tests as children, their output gathered.
#include "tests/support/tool_runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

// environment, then every variable of the process's own it does not name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> merged = environment;
  for (char** var = environ; *var != nullptr; ++var) {
    const std::string text = *var;
    const std::string key = text.substr(0, text.find('=') + 1);
    bool named = false;
    for (const std::string& given : environment)
      named = named || given.compare(0, key.size(), key) == 0;
    if (!named)
      merged.push_back(text);
  }
  return merged;
}

}  // namespace

std::string RunProgram(const std::string& directory, const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment) {
  std::vector<std::string> env_text = MergedEnvironment(environment);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (std::string& var : env_text)
    env.push_back(var.data());
  env.push_back(nullptr);

  char log_template[] = "/tmp/vorn-tool-XXXXXX";
  const int log = mkstemp(log_template);
  if (log < 0)
    throw std::runtime_error("no log file for " + argv[0]);
  const pid_t pid = fork();
  if (pid < 0) {
    close(log);
    unlink(log_template);
    throw std::runtime_error("fork failed for " + argv[0]);
  }
  if (pid == 0) {
    dup2(log, 1);
    dup2(log, 2);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0)
      dup2(in, 0);
    if (!directory.empty() && chdir(directory.c_str()) != 0)
      _exit(126);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  close(log);
  std::string output;
  {
    std::ifstream in(log_template, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(in), {});
  }
  unlink(log_template);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : argv)
      command += arg + " ";
    throw std::runtime_error((directory.empty() ? std::string("failed: ")
                                                : std::string("failed in ") + directory + ": ") +
                             command + "\n" + output);
  }
  return output;
}

}  // namespace testing_support
