// Running the arc tool for tests.
#include "tests/support/arc_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

// Runs argv in folder with TZ=UTC and LC_ALL=C; throws with its output when it fails.
void RunInFolder(const std::string& folder, const std::vector<std::string>& argv) {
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

  const std::string log = folder + "/.tool.log";
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error("fork failed for " + argv[0]);
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0)
      _exit(126);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0)
      dup2(in, 0);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const std::string output = ReadWholeFile(log);
  unlink(log.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : argv)
      command += arg + " ";
    throw std::runtime_error(command + "failed: " + output);
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string MakeArc(HostTree& tree, const std::string& name, const std::vector<ArcFile>& files,
                    const std::string& options) {
  HostTree work;
  std::vector<std::string> argv = {"arc", "a" + options, tree.Path(name)};
  for (const ArcFile& file : files) {
    WriteFile(work.Path(file.name), file.content);
    argv.push_back(file.name);
  }
  RunInFolder(work.Root(), argv);
  return tree.Path(name);
}

std::string ExtractWithArc(const std::string& archive, const std::string& member) {
  HostTree work;
  RunInFolder(work.Root(), {"arc", "xo", archive, member});
  return ReadWholeFile(work.Path(member));
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace testing_support
