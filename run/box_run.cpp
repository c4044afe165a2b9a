/*
 * The box's disks go into A: one after another as a stack of floppies
 * (SwapFloppies); each after the first is catalogued from the directory the
 * options screen started the first in, on its own disk. A disk whose start
 * directory cannot be entered or read is a disk that could not be catalogued.
 */
#include "run/box_run.h"

#include "options/options.h"
#include "options/options_screen.h"
#include "platform/dos/dos.h"
#include "platform/host/box_list.h"
#include "platform/host/progress_line.h"
#include "platform/text/cp437.h"
#include "run/box_names.h"
#include "run/run_again.h"
#include "run/run_loop.h"

namespace run {

namespace {

using options::Options;

std::vector<std::string> notes;

// The Floppy Names of the box's disks.
std::vector<FloppyNameText> BoxFloppyNames() {
  const std::vector<platform::BoxImage>& images = platform::BoxImages();
  std::vector<std::string> names;
  for (const platform::BoxImage& image : images) {
    bool had_controls = false;
    // An image inside an archive is known by its name there.
    std::string name =
        ImageBaseName(image.member.empty() ? image.given : image.member, had_controls);
    // Each partition of a disk is a disk of its own.
    if (image.partition != 0)
      name.append("@").append(std::to_string(image.partition));
    if (had_controls) {
      notes.push_back(platform::BoxImageName(image) +
                      ": its name holds control characters, printed as _");
    }
    if (platform::BoxNamesFromLabels()) {
      std::string label = platform::ImageLabel(image);
      for (char& ch : label) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
          ch = '_';
      }
      if (!label.empty())
        name = std::move(label);
    }
    names.push_back(std::move(name));
  }
  return FitFloppyNames(names);
}

// Why the disk in A: cannot be catalogued from start (entered already):
// its start directory cannot be read; empty when it can.
std::string StartDirectoryProblem(const platform::BoundedString<79>& start) {
  platform::SearchRec search;
  const int status = platform::FindFirst("*.*", platform::kAttrAnyFile, search);
  platform::FindClose(search);
  if (status == platform::kDosOk || status == platform::kDosNoMoreFiles ||
      status == platform::kDosFileNotFound)
    return {};
  if (start == "A:\\")
    return "its root directory cannot be read";
  return "its start directory " + platform::Cp437ToUtf8(start.View()) + " cannot be read";
}

void ShowDiskProgress(std::size_t disk, std::size_t disks) {
  platform::ShowProgressLine("disk " + std::to_string(disk) + " of " + std::to_string(disks) +
                             ": " + platform::Cp437ToUtf8(Options.FloppyName.View()));
}

}  // namespace

const std::vector<std::string>& BoxRunNotes() {
  return notes;
}

void RunBox() {
  StartUp();
  notes.clear();
  const std::vector<FloppyNameText> names = BoxFloppyNames();
  Options.Floppy = true;
  Options.FloppyName = names.front();
  Options.PromptsDuringPrint = false;
  if (!options::RunOptionsScreen())
    ExitProgram(true);
  // The start directory the options screen entered, whole: each disk is
  // catalogued from the same place on its own volume.
  const platform::BoundedString<79> start = platform::GetCurrentDirectory();
  ShowDiskProgress(1, names.size());
  CatalogueRun(StartDirectoryProblem(start));
  for (std::size_t disk = 1; disk < names.size(); ++disk) {
    platform::SwapFloppies();
    Options.FloppyName = names[disk];
    ShowDiskProgress(disk + 1, names.size());
    Options.CurrentPath = start;
    if (platform::ChangeDirectory(start.View()) == platform::kDosOk) {
      CatalogueRun(StartDirectoryProblem(start));
    } else {
      CatalogueRun("its start directory " + platform::Cp437ToUtf8(start.View()) +
                   " cannot be entered");
    }
  }
  platform::ClearProgressLine();
  while (AskRunAgain()) {
    platform::SwapFloppies();
    RunOnce();
  }
  ExitProgram(false);
}

}  // namespace run
