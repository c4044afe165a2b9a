/*
 * On paper, each directory left out with its reason in a few words, and
 * each file the run found damaged with its reason; the message: a count of the directories skipped
 * and of those not read, the first few of them as host paths with the reason, where the full list
 * is, and how to reach a host directory that lies too deep for a DOS path.
 */
#include "run/missed_directories.h"

#include <cstdint>
#include <vector>

#include "listing/missed_section.h"
#include "platform/dos/dos.h"
#include "platform/text/host_messages.h"

namespace run {

namespace {

std::string Directories(std::uint32_t count) {
  return std::to_string(count) + (count == 1 ? " directory" : " directories");
}

// Why the directory was left out, in the message.
std::string ReasonText(const MissedDirectory& directory) {
  const std::string& host_reason = directory.host_reason;
  switch (directory.reason) {
    case MissedReason::TooDeep:
      return "skipped, its DOS path would pass 64 characters";
    case MissedReason::NotEntered:
      // An image does not change under the walk: what cannot be entered is damaged.
      if (!directory.on_host_directory)
        return "skipped, damaged on the disk image";
      return "skipped, it could not be entered (" +
             (host_reason.empty() ? "gone or renamed since it was listed?" : host_reason) + ")";
    case MissedReason::NotRead:
      if (directory.status == platform::kDosGeneralFailure)
        return "damaged on the disk image; what could be read is listed";
      if (directory.status == platform::kDosAccessDenied)
        return "could not be read (no permission), listed as empty";
      if (!host_reason.empty())
        return "could not be read (" + host_reason + "), listed as empty";
      return "could not be read, listed as empty";
    case MissedReason::ListedBefore:
      return "not entered again: the same directory as one listed before (cross-linked or a "
             "loop)";
  }
  return "";
}

// Why the directory was left out, on paper.
std::string_view PaperReason(const MissedDirectory& directory) {
  switch (directory.reason) {
    case MissedReason::TooDeep:
      return "too deep";
    case MissedReason::NotEntered:
      if (!directory.on_host_directory)
        return "damaged on the image";
      if (!directory.host_reason.empty())
        return directory.host_reason;
      return "removed during the walk";
    case MissedReason::NotRead:
      if (directory.status == platform::kDosGeneralFailure)
        return "damaged on the image";
      if (directory.status == platform::kDosAccessDenied)
        return "no permission";
      if (!directory.host_reason.empty())
        return directory.host_reason;
      return "could not be read";
    case MissedReason::ListedBefore:
      return "cross-linked or a loop";
  }
  return "";
}

// The folder that holds path.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UnreadNote(int status, bool some_listed, const std::string& host_reason) {
  if (status == platform::kDosGeneralFailure) {
    return some_listed ? "Damaged on the disk image: only the entries before the damage are listed"
                       : "Damaged on the disk image: nothing in it could be read";
  }
  if (status == platform::kDosAccessDenied)
    return "Not read: no permission to read this directory";
  if (!host_reason.empty())
    return "Not read: this directory could not be read (" + host_reason + ")";
  return "Not read: this directory could not be read";
}

void PrintMissedInRun() {
  std::vector<listing::MissedLine> lines;
  lines.reserve(Run.MissedInRun.size());
  for (const MissedDirectory& directory : Run.MissedInRun)
    lines.push_back({PaperReason(directory), directory.dos_path});
  std::vector<listing::MissedLine> damaged;
  for (const platform::DamagedFile& file : platform::DamagedFiles()) {
    if (file.last_note > Run.DamageNotesAtStart)
      damaged.push_back({file.reason, file.dos_path});
  }
  listing::PrintMissedSection(lines, damaged);
  Run.Missed.OnPaper += static_cast<std::uint32_t>(lines.size());
}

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
    message += "vorn:   " + directory.host_path + ": " + ReasonText(directory) + "\n";
    if (directory.reason == MissedReason::TooDeep && directory.on_host_directory &&
        deep_example.empty())
      deep_example = Parent(directory.host_path);
  }
  const std::uint32_t all = skipped + missed.NotRead;
  const std::uint32_t listed = static_cast<std::uint32_t>(missed.First.size());
  if (all > listed)
    message += "vorn:   and " + std::to_string(all - listed) + " more\n";
  if (missed.OnPaper == all) {
    message += "vorn: the printout lists every one of them, at the end of its run\n";
  } else if (missed.OnPaper > 0) {
    message += "vorn: the printout lists the " + std::to_string(missed.OnPaper) +
               " of them met in printed runs, at the end of each\n";
  }

  if (!deep_example.empty()) {
    message +=
        "vorn: to catalogue what lies deeper, map a deeper part as a drive of its own: "
        "--drive D=" +
        platform::ShellWord(deep_example) + "\n";
  }
  message.pop_back();
  return message;
}

}  // namespace run
