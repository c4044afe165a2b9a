/*
 * The message: a count of the directories skipped and of those not read,
 * the first few of them as host paths with the reason, and how to reach a
 * host directory that lies too deep for a DOS path.
 */
#include "run/missed_directories.h"

#include <cstdint>

namespace run {

namespace {

std::string Directories(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " directory" : " directories");
}

std::string_view ReasonText(MissedReason reason) {
  switch (reason) {
    case MissedReason::TooDeep:
      return "skipped, its DOS path would pass 64 characters";
    case MissedReason::NotEntered:
      return "skipped, it could not be entered (gone or renamed since it was listed?)";
    case MissedReason::NotRead:
      return "could not be read, listed as empty";
    case MissedReason::ListedBefore:
      return "not entered again: the same directory as one listed before (cross-linked or a "
             "loop)";
  }
  return "";
}

// path as one word for a POSIX shell.
std::string ShellWord(const std::string& path) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%";
  if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos)
    return path;
  std::string word = "'";
  for (char ch : path)
    word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return word + "'";
}

// The folder that holds path.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string MissedDirectoriesMessage(const MissedDirectories& missed) {
  const std::uint32_t skipped = missed.TooDeep + missed.NotEntered + missed.ListedBefore;
  if (skipped == 0 && missed.NotRead == 0)
    return {};
  std::string message = "vorn: the catalogue is not complete: ";
  if (skipped > 0)
    message += Directories(skipped) + (skipped == 1 ? " was" : " were") + " skipped";
  if (skipped > 0 && missed.NotRead > 0)
    message += " and ";
  if (missed.NotRead > 0)
    message += (skipped > 0 ? std::to_string(missed.NotRead) : Directories(missed.NotRead)) +
               " could not be read";
  message += "\n";

  std::string deep_example;
  for (const MissedDirectory& directory : missed.First) {
    message +=
        "vorn:   " + directory.host_path + ": " + std::string(ReasonText(directory.reason)) + "\n";
    if (directory.reason == MissedReason::TooDeep && directory.on_host_directory &&
        deep_example.empty())
      deep_example = Parent(directory.host_path);
  }
  const std::uint32_t listed = static_cast<std::uint32_t>(missed.First.size());
  if (skipped + missed.NotRead > listed)
    message += "vorn:   and " + std::to_string(skipped + missed.NotRead - listed) + " more\n";

  if (!deep_example.empty()) {
    message +=
        "vorn: to catalogue what lies deeper, map a deeper part as a drive of its own: "
        "--drive D=" +
        ShellWord(deep_example) + "\n";
  }
  message.pop_back();
  return message;
}

}  // namespace run
