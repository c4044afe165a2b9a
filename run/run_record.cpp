/*
 * The disk's name and the page its printout starts on when none of its
 * entries was printed: the page in progress at its end, when the disk
 * printed anything (its floppy heading, its totals). The closing message
 * lists at most the first few problems of each kind.
 */
#include "run/run_record.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "listing/back_matter.h"
#include "listing/floppy_heading.h"
#include "listing/listed_pages.h"
#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "platform/host/box_list.h"
#include "platform/record/record_keeper.h"
#include "run/box_run.h"

namespace run {

namespace {

using listing::Listing;

constexpr std::size_t kProblemsListed = 10;

// Where the paper stood when the disk began.
std::uint16_t page_at_begin = 0;
std::uint8_t line_at_begin = 0;

std::string DiskName() {
  const auto& opts = options::Options;
  // A box's disks are known by their Floppy Names, which head their pages.
  if ((opts.Floppy || !platform::BoxImages().empty()) && !opts.FloppyName.Empty())
    return opts.FloppyName.Str();
  const std::string directory = platform::GetCurrentDirectory().Str();
  std::string name = directory.substr(0, 2);
  platform::SearchRec search;
  if (platform::FindFirst("\\*.*", platform::kAttrVolumeId, search) == platform::kDosOk) {
    name += ' ';
    name += search.Found.Name.View();
  }
  platform::FindClose(search);
  return name;
}

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void AddProblems(std::string& message, const std::vector<platform::RecordProblem>& problems,
                 std::size_t total) {
  const std::size_t listed = std::min(problems.size(), kProblemsListed);
  for (std::size_t i = 0; i < listed; ++i)
    message += "vorn:   " + problems[i].where + ": " + problems[i].what + "\n";
  if (total > listed)
    message += "vorn:   and " + std::to_string(total - listed) + " more\n";
}

}  // namespace

void StartRunRecord() {
  platform::SetRecordPageSource(listing::FillListedPages);
  if (platform::BackMatterWanted()) {
    listing::BackMatter = {};
    platform::AddRecordSink(&listing::BackMatter);
  }
}

void NoteDiskBegun(const std::string& problem) {
  if (!platform::KeepingRecord())
    return;
  page_at_begin = Listing.PageNumber;
  line_at_begin = Listing.PrinterLine;
  platform::RecordDiskBegun(DiskName(), problem);
}

void PrintDiskProblem() {
  if (platform::BackMatterWanted() && !listing::BackMatter.begun_problem.empty())
    listing::PrintNotCatalogued(listing::BackMatter.begun_problem);
}

void NoteDiskEnded() {
  if (!platform::KeepingRecord())
    return;
  const bool printed = Listing.PageNumber != page_at_begin || Listing.PrinterLine != line_at_begin;
  platform::RecordDiskEnded(printed && Listing.PrinterLine != 0 ? Listing.PageNumber - 1u : 0u);
}

void PrintBackMatterIfWanted() {
  if (platform::BackMatterWanted() && options::Options.Print && !listing::BackMatter.disks.empty())
    listing::PrintBackMatter(listing::BackMatter);
}

std::string RecordClosingMessage() {
  const platform::RecordProblems& problems = platform::RecordedProblems();
  std::string message;
  if (!problems.disks.empty()) {
    // With the back matter, each says so on its page; else it is listed as empty.
    message += "vorn: " + Count(problems.disks.size(), "disk", "disks") +
               (platform::BackMatterWanted() ? " could not be catalogued:\n"
                                             : " could not be catalogued, listed as empty:\n");
    AddProblems(message, problems.disks, problems.disks.size());
  }
  if (!problems.damaged_disks.empty()) {
    message += "vorn: " + Count(problems.damaged_disks.size(), "disk is", "disks are") +
               " damaged, catalogued as far as " +
               (problems.damaged_disks.size() == 1 ? "it reads" : "they read") + ":\n";
    AddProblems(message, problems.damaged_disks, problems.damaged_disks.size());
  }
  if (problems.unread_files > 0) {
    message += "vorn: " + Count(problems.unread_files, "file", "files") +
               " could not be read, so they have no sums and no duplicates:\n";
    AddProblems(message, problems.first_files, problems.unread_files);
  }
  std::vector<std::string> notes = platform::BoxNotes();
  notes.insert(notes.end(), BoxRunNotes().begin(), BoxRunNotes().end());
  if (!notes.empty()) {
    message += "vorn: the box:\n";
    for (const std::string& note : notes)
      message += "vorn:   " + note + "\n";
  }
  if (!message.empty())
    message.pop_back();
  return message;
}

std::string PassedOverMessage() {
  const std::vector<platform::PassedOverFile>& passed = platform::BoxPassedOver();
  if (passed.empty())
    return {};
  std::string message = "vorn: " + Count(passed.size(), "file", "files") +
                        " of the box's folders passed over, no disk of the box:\n";
  for (const platform::PassedOverFile& file : passed)
    message += "vorn:   " + file.given + ": " + file.why + "\n";
  message.pop_back();
  return message;
}

}  // namespace run
