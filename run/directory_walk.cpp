/*
 * The directory walk, the scan of one directory and the volume label.
 * FileLines, FileCount (listing state), DirList, DirCount and the totals
 * (run state) are the program-wide tables; CurrentPath is the Path option.
 * A directory that cannot be entered or read is listed in its parent all
 * the same, noted in Run.Missed, and the walk goes on.
 */
#include "run/directory_walk.h"

#include <string>

#include "listing/listing_line.h"
#include "listing/listing_state.h"
#include "listing/printed_body.h"
#include "listing/screen_listing.h"
#include "options/options.h"
#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/pc/program_end.h"
#include "run/listing_sorts.h"
#include "run/run_state.h"

namespace run {

namespace {

using listing::Listing;
using options::Options;

constexpr int kChangeDirectoryError = 3;
constexpr std::size_t kFirstMissedKeptPerReason = 3;

// True when path names its directory from the root: "\" or "/" first, after an optional "X:".
bool NamesFromRoot(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':')
    path.remove_prefix(2);
  return !path.empty() && (path.front() == '\\' || path.front() == '/');
}

std::size_t CharsFromRoot(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' ? path.size() - 2 : path.size();
}

// The full path of subdirectory name found in CurrentPath, uncut.
platform::String SubdirectoryPath(std::string_view name) {
  platform::String path = Options.CurrentPath;
  if (path.Empty() || path.At(path.Length()) != '\\')
    path.Append('\\');
  path.Append(name);
  return path;
}

void NoteMissed(MissedReason reason, std::string_view dos_path) {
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
  if (kept < kFirstMissedKeptPerReason)
    missed.First.push_back(
        {reason, platform::HostPathForMessage(dos_path), platform::IsOnHostDirectory(dos_path)});
}

// Enters the smallest pending directory that can be entered, dropping (and
// noting) those that cannot; false when none is left. CurrentPath names the
// directory entered, or stays as it was.
bool EnterNextPendingDirectory() {
  while (Run.DirCount > 0) {
    const PendingPath next = Run.DirList[1];
    RemoveFirstDir();
    const int status = platform::ChangeDirectory(next.View());
    if (status == platform::kDosOk) {
      Options.CurrentPath = next;
      return true;
    }
    NoteMissed(CharsFromRoot(next.View()) > platform::kMaxDosPathChars ? MissedReason::TooDeep
               : status == platform::kDosListedBefore                  ? MissedReason::ListedBefore
                                                                       : MissedReason::NotEntered,
               next.View());
  }
  return false;
}

void Walk(const DirectoryVisitor* visit) {
  // Pending paths are built from CurrentPath and used as they are, so an
  // empty or relative start path first becomes the full path of the
  // directory the walk starts in.
  if (!NamesFromRoot(Options.CurrentPath.View())) {
    Options.CurrentPath = platform::GetCurrentDirectory();
  }
  for (;;) {
    ScanDirectory();
    if (visit != nullptr) {
      (*visit)();
    } else if (Listing.FileCount > 0) {
      listing::ShowListing(Options.CurrentPath.View());
      if (Options.Print)
        listing::PrintListing(Listing.FileCount, Options.CurrentPath.View());
    }
    if (Run.DirCount == 0)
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

  platform::SearchRec search;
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
        if (path.Length() > PendingPath::kCapacity) {
          // Cut to fit, the path would name another directory or this one.
          NoteMissed(MissedReason::TooDeep, path.View());
        } else {
          Run.DirList.Append(path);
          ++Run.DirCount;
          dirs_added = true;
        }
      }
    }
    status = platform::FindNext(search);
  }
  platform::FindClose(search);
  // The end of the entries; any other status is an error, and what was read stays listed.
  if (status == platform::kDosListedBefore)
    NoteMissed(MissedReason::ListedBefore, Options.CurrentPath.View());
  else if (status != platform::kDosNoMoreFiles && status != platform::kDosFileNotFound)
    NoteMissed(MissedReason::NotRead, Options.CurrentPath.View());

  if (Options.SortByExtensions) {
    SortFileLinesByExtension(1, Listing.FileCount);
  } else {
    SortFileLinesByName(1, Listing.FileCount);
  }
  if (dirs_added)
    SortDirList(1, Run.DirCount);
}

void RemoveFirstDir() {
  Run.DirList.RemoveFirst();
  --Run.DirCount;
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
    // The report goes to a UTF-8 terminal; the path is code page 437.
    platform::RunError(kChangeDirectoryError, "change of directory to " +
                                                  platform::Cp437ToUtf8(path) + " (" +
                                                  platform::HostPathForMessage(path) + ")");
  }
}

}  // namespace run
