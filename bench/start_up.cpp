/*
 * start_up: the start-up of a run beside find's: a headless run through the
 * options screen on an empty tree to a text printout, and `find` on the same
 * tree, run alternately; the median wall time of each and their difference.
 *
 *   start_up [--rounds N] [VORN]     (N default 300; VORN default ./vorn)
 *
 * The tree and the printout are made in a folder below ${TMPDIR:-/tmp},
 * removed at the end. Each command's output goes to /dev/null.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs argv with its output to /dev/null; its wall time in microseconds, or
// -1 when it could not run or failed.
double TimedRun(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 300;
  std::string vorn = "./vorn";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "-h" || arg == "--help") {
      std::puts("start_up [--rounds N] [VORN]: a run's start-up on an empty tree beside find's");
      return 0;
    } else {
      vorn = arg;
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/vorn-start-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("start_up: mkdtemp");
    return 2;
  }
  const std::string tree = folder + "/empty";
  std::filesystem::create_directory(tree);
  const std::vector<std::string> run = {vorn,   "--display", "none",      "--drive",
                                        "C=" + tree, "--keys", "x{End}n", "--printer",
                                        folder + "/out.txt"};
  const std::vector<std::string> find = {"find", tree};
  std::vector<double> vorn_us, find_us;
  bool failed = false;
  for (int round = -10; round < rounds && !failed; ++round) {
    const double v = TimedRun(run);
    const double f = TimedRun(find);
    failed = v < 0 || f < 0;
    if (round >= 0) {
      vorn_us.push_back(v);
      find_us.push_back(f);
    }
  }
  std::filesystem::remove_all(folder);
  if (failed) {
    std::fprintf(stderr, "start_up: %s or find failed on an empty tree\n", vorn.c_str());
    return 1;
  }
  const double v = Median(vorn_us);
  const double f = Median(find_us);
  std::printf("start-up on an empty tree, median of %d alternate rounds:\n", rounds);
  std::printf("  vorn %.2f ms, find %.2f ms: %.2f ms more (goal: at most 3 ms)\n", v / 1000,
              f / 1000, (v - f) / 1000);
  return 0;
}
