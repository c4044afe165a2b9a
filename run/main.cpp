/*
 * vorn: the program's entry. Parses the host command line, brings the
 * virtual PC up, runs the program and takes the machine down again.
 * Everything else lives in the libraries.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/host.h"
#include "platform/pc/program_end.h"
#include "platform/text/host_messages.h"
#include "run/run_loop.h"

namespace {

void PrintText(std::ostream& out, const std::string& text) {
  out << text;
  if (!text.empty() && text.back() != '\n')
    out << '\n';
}

// Ends the program, before any other initialiser of its own runs, when the
// heap gives no memory at all: then nothing could be thrown (an exception
// takes memory too), so std::bad_alloc could never be reported.
[[gnu::constructor(101)]] void EndWhenTheHeapGivesNothing() {
  void* block = std::malloc(1);
  if (block != nullptr) {
    std::free(block);
    return;
  }
  constexpr char kLine[] = "vorn: not enough memory\n";
  if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
  }
  _exit(platform::kOutOfMemoryStatus);
}

}  // namespace

int main(int argc, char** argv) try {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  const platform::CommandLine command_line = platform::ParseCommandLine(args, cwd);
  if (command_line.show_help) {
    PrintText(std::cout, platform::UsageText());
    return 0;
  }
  if (command_line.show_version) {
    PrintText(std::cout, platform::VersionText());
    return 0;
  }
  if (!command_line.error.empty()) {
    platform::PrintHostMessage(command_line.error);
    if (!command_line.error_in_data)
      std::cerr << "Try 'vorn --help' for more information.\n";
    return 2;
  }
  for (const std::string& notice : command_line.notices)
    platform::PrintHostMessage(notice);
  if (command_line.find)
    return platform::RunFindFromCommandLine(command_line);
  try {
    platform::StartMachine(command_line.config);
    run::RunProgram();
  } catch (const platform::ProgramEnd& end) {
    return platform::StopMachine(end, end.keep_last_screen);
  }
} catch (const std::bad_alloc&) {
  return platform::StopMachineForLackOfMemory();
}
