/*
 * The directory walk, the scan of one directory and the volume label.
 * FileLines, FileCount (listing state), DirList, DirCount and the totals
 * (run state) are the program-wide tables; CurrentPath is the Path option.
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

// True when path names its directory from the root: "\" or "/" first, after an optional "X:".
bool NamesFromRoot(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':')
    path.remove_prefix(2);
  return !path.empty() && (path.front() == '\\' || path.front() == '/');
}

// The pending path of subdirectory name found in CurrentPath.
BoundedString<67> SubdirectoryPath(std::string_view name) {
  platform::String path = Options.CurrentPath;
  if (path.Empty() || path.At(path.Length()) != '\\')
    path.Append('\\');
  path.Append(name);
  return path;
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
    Options.CurrentPath = Run.DirList[1];
    ChangeDirectoryOrFail(Options.CurrentPath.View());
    RemoveFirstDir();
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
  // Any status other than 0, the end of the entries or an error, ends the scan.
  int status = platform::FindFirst("*.*", platform::kAttrAnyFile, search);
  while (status == platform::kDosOk) {
    const platform::FoundEntry& entry = search.Found;
    const bool skipped =
        entry.Name == "." || entry.Name == ".." || (entry.Attr & platform::kAttrVolumeId) != 0;
    if (!skipped) {
      if (Listing.FileCount < listing::kMaxFileLines) {
        ++Listing.FileCount;
        ++Run.TotalFiles;
        Listing.FileLines[Listing.FileCount] = listing::FormatListingLine(entry);
        if ((entry.Attr & platform::kAttrHidden) != 0)
          ++Run.TotalHidden;
      }
      if (Run.DirCount < kMaxPendingDirs && (entry.Attr & platform::kAttrDirectory) != 0) {
        ++Run.DirCount;
        ++Run.TotalDirs;
        Run.DirList[Run.DirCount] = SubdirectoryPath(entry.Name.View());
        dirs_added = true;
      }
    }
    status = platform::FindNext(search);
  }
  platform::FindClose(search);

  if (Options.SortByExtensions) {
    SortFileLinesByExtension(1, Listing.FileCount);
  } else {
    SortFileLinesByName(1, Listing.FileCount);
  }
  if (dirs_added)
    SortDirList(1, Run.DirCount);
}

void RemoveFirstDir() {
  for (std::uint16_t i = 1; i < Run.DirCount; ++i)
    Run.DirList[i] = Run.DirList[i + 1];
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
    platform::RunError(kChangeDirectoryError,
                       "change of directory to " + platform::Cp437ToUtf8(path));
  }
}

}  // namespace run
