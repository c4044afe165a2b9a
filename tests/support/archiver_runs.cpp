// Real archivers run for tests in a folder of a HostTree.
#include "tests/support/archiver_runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testing_support {

std::string RunArchiver(HostTree& tree, const std::string& folder,
                        const std::vector<std::string>& argv) {
  const std::string directory = folder.empty() ? tree.Root() : tree.Path(folder);
  std::filesystem::create_directories(directory);
  std::vector<std::string> env_text = {"TZ=UTC", "LC_ALL=C"};
  for (char** var = environ; *var != nullptr; ++var) {
    const std::string text = *var;
    const std::string key = text.substr(0, text.find('='));
    if (key != "TZ" && key != "LC_ALL")
      env_text.push_back(text);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (std::string& var : env_text)
    env.push_back(var.data());
  env.push_back(nullptr);

  char log_template[] = "/tmp/vorn-archiver-XXXXXX";
  const int log = mkstemp(log_template);
  if (log < 0)
    throw std::runtime_error("no log file for " + argv[0]);
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed for " + argv[0]);
  if (pid == 0) {
    dup2(log, 1);
    dup2(log, 2);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0)
      dup2(in, 0);
    if (chdir(directory.c_str()) != 0)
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
    std::ifstream in(log_template);
    output.assign(std::istreambuf_iterator<char>(in), {});
  }
  unlink(log_template);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : argv)
      command += arg + " ";
    throw std::runtime_error("failed in " + directory + ": " + command + "\n" + output);
  }
  return output;
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testing_support
