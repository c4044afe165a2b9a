/*
 * The directory walk, the scan of one directory and the volume label.
 * FileLines, FileCount (listing state), DirList, DirCount and the totals
 * (run state) are the program-wide tables; CurrentPath is the Path option.
 * A directory that cannot be entered or read is listed in its parent all
 * the same, noted in Run.Missed and Run.MissedInRun, and the walk goes on.
 */
#include "run/directory_walk.h"

#include <string>

#include "listing/listing_line.h"
#include "listing/listing_state.h"
#include "listing/printed_body.h"
#include "listing/screen_listing.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "platform/pc/program_end.h"
#include "platform/text/cp437.h"
#include "run/listing_sorts.h"
#include "run/missed_directories.h"
#include "run/run_state.h"

namespace run {

namespace {

using listing::Listing;
using options::Options;

constexpr int kChangeDirectoryError = 3;
constexpr std::size_t kFirstMissedKeptPerReason = 3;

// The full path of subdirectory name found in CurrentPath, uncut.
platform::String SubdirectoryPath(std::string_view name) {
  platform::String path = Options.CurrentPath;
  if (path.Empty() || path.At(path.Length()) != '\\')
    path.Append('\\');
  path.Append(name);
  return path;
}

// Notes a directory the walk could not catalogue: for the printout of the
// run, and among the program's misses for the closing message.
void NoteMissed(MissedReason reason, std::string_view dos_path, int status = 0) {
  const bool on_host_directory = platform::IsOnHostDirectory(dos_path);
  // A directory not entered or not read is named where, and as, the host failed.
  const bool host_failed = reason == MissedReason::NotEntered || reason == MissedReason::NotRead;
  const platform::HostFailure no_failure;
  const platform::HostFailure& failure = host_failed ? platform::LastHostFailure() : no_failure;
  Run.MissedInRun.push_back(
      {reason, {}, on_host_directory, status, std::string(dos_path), failure.reason});
  MissedDirectories& missed = Run.Missed;
  switch (reason) {
    case MissedReason::TooDeep:
      ++missed.TooDeep;
      break;
    case MissedReason::NotEntered:
      ++missed.NotEntered;
      break;
    case MissedReason::NotRead:
      ++missed.NotRead;
      break;
    case MissedReason::ListedBefore:
      ++missed.ListedBefore;
      break;
  }
  std::size_t kept = 0;
  for (const MissedDirectory& directory : missed.First)
    kept += directory.reason == reason ? 1 : 0;
  if (kept < kFirstMissedKeptPerReason) {
    missed.First.push_back(Run.MissedInRun.back());
    missed.First.back().host_path =
        failure.host_path.empty() ? platform::HostPathForMessage(dos_path) : failure.host_path;
  }
}

// The screen and printed listings of the directory just scanned. One that
// could not be read whole is printed, even with nothing listed, with a line
// saying why after its path.
void ListDirectory() {
  const std::uint32_t count = Listing.FileCount;
  if (count > 0)
    listing::ShowListing(Options.CurrentPath.View());
  if (!Options.Print)
    return;
  if (Run.ScanError != platform::kDosOk) {
    listing::PrintListing(count, Options.CurrentPath.View(),
                          UnreadNote(Run.ScanError, count > 0, Run.MissedInRun.back().host_reason));
  } else if (count > 0) {
    listing::PrintListing(count, Options.CurrentPath.View());
  }
}

// Enters the smallest pending directory that can be entered, dropping (and
// noting) those that cannot; false when none is left. CurrentPath names the
// directory entered, or stays as it was.
bool EnterNextPendingDirectory() {
  while (Run.DirCount() > 0) {
    const PendingPath next = Run.DirList[1];
    RemoveFirstDir();
    const int status = platform::ChangeDirectory(next.View());
    if (status == platform::kDosOk) {
      Options.CurrentPath = next;
      return true;
    }
    NoteMissed(status == platform::kDosListedBefore ? MissedReason::ListedBefore
                                                    : MissedReason::NotEntered,
               next.View(), status);
  }
  return false;
}

void Walk(const DirectoryVisitor* visit) {
  // Pending paths are built on CurrentPath and used as they are, so it
  // first becomes the start directory's own DOS path. A relative start path
  // was resolved before the walk's directory was entered: from there it
  // names that directory as an empty one does.
  const std::string_view start =
      platform::IsRelativePath(Options.CurrentPath.View()) ? "" : Options.CurrentPath.View();
  platform::CanonicalPath(start, Options.CurrentPath);
  for (;;) {
    ScanDirectory();
    if (visit != nullptr) {
      (*visit)();
    } else {
      ListDirectory();
    }
    if (Run.DirCount() == 0)
      return;
    Listing.FileCount = 0;
    if (!EnterNextPendingDirectory())
      return;
  }
}

}  // namespace

void WalkTree() {
  Walk(nullptr);
}

void WalkTree(const DirectoryVisitor& visit) {
  Walk(&visit);
}

void ScanDirectory() {
  bool dirs_added = false;
  Listing.FileCount = 0;
  Run.ScanError = platform::kDosOk;

  platform::SearchRec search;
  search.walk = true;
  int status = platform::FindFirst("*.*", platform::kAttrAnyFile, search);
  while (status == platform::kDosOk) {
    const platform::FoundEntry& entry = search.Found;
    const bool skipped =
        entry.Name == "." || entry.Name == ".." || (entry.Attr & platform::kAttrVolumeId) != 0;
    if (!skipped) {
      ++Listing.FileCount;
      ++Run.TotalFiles;
      Listing.FileLines[Listing.FileCount] = listing::FormatListingLine(entry);
      if ((entry.Attr & platform::kAttrHidden) != 0)
        ++Run.TotalHidden;
      if ((entry.Attr & platform::kAttrDirectory) != 0) {
        ++Run.TotalDirs;
        const platform::String path = SubdirectoryPath(entry.Name.View());
        // Built on a DOS path from the root, the path is the directory's own:
        // one past DOS's 64 characters cannot be entered (nor kept in DirList
        // uncut).
        if (platform::PathCharsFromRoot(path.View()) > platform::kMaxDosPathChars) {
          NoteMissed(MissedReason::TooDeep, path.View());
        } else {
          Run.DirList.Append(path);
          dirs_added = true;
        }
      }
    }
    status = platform::FindNext(search);
  }
  platform::FindClose(search);
  // The end of the entries; any other status is an error, and what was read stays listed.
  if (status == platform::kDosListedBefore) {
    NoteMissed(MissedReason::ListedBefore, Options.CurrentPath.View(), status);
  } else if (status != platform::kDosNoMoreFiles && status != platform::kDosFileNotFound) {
    Run.ScanError = status;
    NoteMissed(MissedReason::NotRead, Options.CurrentPath.View(), status);
  }

  if (Options.SortByExtensions) {
    SortFileLinesByExtension(1, Listing.FileCount);
  } else {
    SortFileLinesByName(1, Listing.FileCount);
  }
  if (dirs_added)
    SortDirList(1, Run.DirCount());
}

void RemoveFirstDir() {
  Run.DirList.RemoveFirst();
}

void ReadVolumeLabel(platform::BoundedString<11>& label) {
  platform::SearchRec search;
  if (platform::FindFirst("\\*.*", platform::kAttrVolumeId, search) == platform::kDosOk) {
    label = search.Found.Name;
  }
  platform::FindClose(search);
}

void ChangeDirectoryOrFail(std::string_view path) {
  if (platform::ChangeDirectory(path) != platform::kDosOk) {
    // Where and why the host failed, when it says.
    const platform::HostFailure& failure = platform::LastHostFailure();
    std::string where =
        failure.host_path.empty() ? platform::HostPathForMessage(path) : failure.host_path;
    if (!failure.reason.empty())
      where += ": " + failure.reason;
    // The report goes to a UTF-8 terminal; the path is code page 437.
    platform::RunError(kChangeDirectoryError, "change of directory to " +
                                                  platform::Cp437ToUtf8(path) + " (" + where + ")");
  }
}

}  // namespace run
