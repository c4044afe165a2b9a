/*
 * DOS services over the drives, whatever kind of volume is in them: drive
 * selection, the current directory of each drive, change of directory,
 * directory search, the floppies of a stack, date and time, the command
 * line. Paths are DOS texts; a directory is reached from its volume root one
 * step at a time, each step opened from the directory before it, so nothing
 * outside a volume is reached.
 */
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/drive.h"
#include "platform/pc/pc_state.h"
#include "platform/text/cp437.h"
#include "platform/text/host_messages.h"

namespace platform {

DosState dos_state;

namespace {

// What makes each drive's volume; none until set.
VolumeFactory volume_factory = nullptr;

// What gives the host files no search lists (the printer's); none until set.
void (*hidden_files_source)(std::vector<std::string>& files) = nullptr;

bool IsSeparator(char ch) {
  return ch == '\\' || ch == '/';
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i]))
      return false;
  }
  return true;
}

bool HasDrive(std::string_view path) {
  if (path.size() < 2 || path[1] != ':')
    return false;
  const char letter = UpperCase(path[0]);
  return letter >= 'A' && letter <= 'Z';
}

// Splits "X:rest" into the drive letter and the rest; the current drive when
// there is no drive prefix.
char SplitDrive(std::string_view& path) {
  if (HasDrive(path)) {
    const char letter = UpperCase(path[0]);
    path.remove_prefix(2);
    return letter;
  }
  return dos_state.current_drive;
}

DriveState& DriveAt(char letter) {
  return dos_state.drives[static_cast<std::size_t>(letter - 'A')];
}

// kDosOk when drive letter may be used: it exists and its volume is in.
int CheckDrive(char letter) {
  if (letter < 'A' || letter > 'Z')
    return kDosInvalidDrive;
  const DriveState& drive = DriveAt(letter);
  if (!drive.exists)
    return kDosInvalidDrive;
  if (!drive.volume || drive.open.empty())
    return kDosDriveNotReady;
  return kDosOk;
}

std::size_t DosPathChars(const VolumePath& path) {
  std::size_t chars = path.empty() ? 1 : 0;
  for (const PathStep& step : path)
    chars += 1 + step.dos_name.Length();
  return chars;
}

// How a step of a path is matched against a directory's entries.
enum class StepMatch {
  Typed,      // DOS name, then host name exactly, then host name in any case
  HostExact,  // host name exactly (host paths turned into DOS paths)
};

// The entry of names that step names, or names.Count().
std::size_t FindStep(const DirectoryNames& names, std::string_view step, StepMatch match,
                     std::string& scratch) {
  const std::size_t count = names.Count();
  if (match == StepMatch::Typed && step.size() <= DosName::kCapacity) {
    // As on DOS, "NAME." is NAME with an empty extension.
    std::string_view dos_step = step;
    if (dos_step.size() > 1 && dos_step.find('.') == dos_step.size() - 1)
      dos_step.remove_suffix(1);
    DosName upper;
    for (char ch : dos_step)
      upper.Append(UpperCase(ch));
    if (const std::size_t i = names.FindDosName(upper.View()); i < count)
      return i;
  }
  // Names held only in part tell nothing more.
  if (names.Partial())
    return count;
  for (std::size_t i = 0; i < count; ++i) {
    if (names.HostName(i) == step)
      return i;
  }
  if (match == StepMatch::HostExact)
    return count;
  // What is typed on DOS is code page 437, so the host names' code page 437
  // forms are tried as well as their own bytes.
  for (std::size_t i = 0; i < count; ++i) {
    scratch.clear();
    AppendHostNameAsCp437(names.HostName(i), scratch);
    if (scratch == step)
      return i;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (EqualIgnoringCase(names.HostName(i), step))
      return i;
    scratch.clear();
    AppendHostNameAsCp437(names.HostName(i), scratch);
    if (EqualIgnoringCase(scratch, step))
      return i;
  }
  return count;
}

// A directory reached while a path is resolved: its steps from the root
// and the open directories on the way (the root first). Where a resolution
// stops, for messages: the text from the step it could not take on, that
// step with the volume's own name when its directory's names gave it, and
// the host's reason (Drive::HostError).
struct Position {
  VolumePath path;
  std::vector<DirectoryPtr> open;
  std::string_view unresolved;
  std::optional<PathStep> failed_step;
  int host_error = 0;
};

// Takes one step from the directory at to its subdirectory named step. Each
// step is looked up in its own directory and opened from it, and a
// directory that is the root or one on the way is not entered again, so no
// path leaves the volume or goes round in a loop.
int EnterStep(Drive& volume, Position& at, std::string_view step, StepMatch match) {
  static thread_local std::string scratch;
  const Directory& here = *at.open.back();
  at.failed_step.reset();
  at.host_error = 0;
  // Kept names may be older than the directory's last change within the
  // host clock's resolution; a miss reads the directory once more.
  for (const bool fresh : {false, true}) {
    const DirectoryNames* names = volume.Names(here, fresh);
    if (names == nullptr) {
      at.host_error = volume.HostError();
      return kDosPathNotFound;
    }
    const std::size_t i = FindStep(*names, step, match, scratch);
    if (i == names->Count()) {
      at.host_error = 0;  // not there (any more)
      continue;
    }
    PathStep next{names->DosNameOf(i), std::string(names->HostName(i))};
    DirectoryPtr child = volume.OpenSubdirectory(here, *names, i);
    if (!child) {
      // Only a directory gone since its names were kept is worth a fresh look.
      at.failed_step = std::move(next);
      at.host_error = volume.HostError();
      if (at.host_error != 0)
        return kDosPathNotFound;
      continue;
    }
    for (const DirectoryPtr& on_the_way : at.open) {
      if (on_the_way->Id() == child->Id()) {
        at.failed_step = std::move(next);
        return kDosListedBefore;
      }
    }
    at.path.push_back(std::move(next));
    at.open.push_back(std::move(child));
    return kDosOk;
  }
  return kDosPathNotFound;
}

// Takes step along the drive's current directory when at is still on it
// and step names its next directory there, reusing the directory kept open,
// so a path that begins as the current one opens only the rest.
bool FollowCurrent(const DriveState& drive, Position& at, std::string_view step, StepMatch match) {
  const std::size_t depth = at.path.size();
  if (depth >= drive.current.size() ||
      !std::equal(at.open.begin(), at.open.end(), drive.open.begin()))
    return false;
  const PathStep& kept = drive.current[depth];
  const std::string_view dos_name = kept.dos_name.View();
  const bool same = match == StepMatch::HostExact
                        ? step == kept.host_name
                        : step.size() == dos_name.size() &&
                              std::equal(step.begin(), step.end(), dos_name.begin(),
                                         [](char a, char b) { return UpperCase(a) == b; });
  if (!same)
    return false;
  at.path.push_back(kept);
  at.open.push_back(drive.open[depth + 1]);
  return true;
}

// Resolves text (steps separated by "\" or "/"; absolute when it starts with
// one) on drive letter, from that drive's current directory.
int ResolveDirectory(char letter, std::string_view text, Position& at,
                     StepMatch match = StepMatch::Typed) {
  at.unresolved = text;
  at.failed_step.reset();
  at.host_error = 0;
  if (const int status = CheckDrive(letter); status != kDosOk)
    return status;
  DriveState& drive = DriveAt(letter);
  if (!text.empty() && IsSeparator(text.front())) {
    at.path.clear();
    at.open.assign(1, drive.open.front());
  } else {
    at.path = drive.current;
    at.open = drive.open;
  }
  while (!text.empty()) {
    at.unresolved = text;
    std::size_t end = 0;
    while (end < text.size() && !IsSeparator(text[end]))
      ++end;
    const std::string_view step = text.substr(0, end);
    text.remove_prefix(end < text.size() ? end + 1 : end);
    if (step.empty() || step == ".")
      continue;
    if (step == "..") {
      if (at.path.empty())
        return kDosPathNotFound;
      at.path.pop_back();
      at.open.pop_back();
      continue;
    }
    if (FollowCurrent(drive, at, step, match))
      continue;
    if (const int status = EnterStep(*drive.volume, at, step, match); status != kDosOk)
      return status;
  }
  at.unresolved = {};
  return kDosOk;
}

// Where the resolution at got to, as the volume names it for a message:
// its own names of the steps taken and of the step it could not take when
// known, then the rest as given (a host path going on with "/", an image's
// DOS path with "\"), control bytes escaped.
std::string ReachedPathText(const Drive& volume, const Position& at) {
  VolumePath path = at.path;
  std::string_view unresolved = at.unresolved;
  if (at.failed_step) {
    path.push_back(*at.failed_step);
    const std::size_t end =
        std::find_if(unresolved.begin(), unresolved.end(), IsSeparator) - unresolved.begin();
    unresolved.remove_prefix(end);
  }
  std::string host = volume.Describe(path);
  while (!unresolved.empty() && IsSeparator(unresolved.front()))
    unresolved.remove_prefix(1);
  if (!unresolved.empty()) {
    const char separator = volume.HostRoot() != nullptr ? '/' : '\\';
    std::string tail = Cp437ToUtf8(unresolved);
    std::replace(tail.begin(), tail.end(), separator == '/' ? '\\' : '/', separator);
    if (host.back() != separator)
      host += separator;
    host += tail;
  }
  // Host names may hold any byte but "/": control bytes are shown, not sent.
  return EscapeControls(host);
}

// Notes where and why a change of directory on drive letter, or a search,
// failed: at the volume's host path, or where the resolution at got to.
void NoteHostFailure(char letter, const Position& at) {
  HostFailure& failure = dos_state.host_failure;
  failure = {};
  if (CheckDrive(letter) != kDosOk)
    return;
  failure.host_path = ReachedPathText(*DriveAt(letter).volume, at);
  if (at.host_error != 0)
    failure.reason = std::strerror(at.host_error);
}

// Notes why the search of the directory at path on volume failed.
void NoteReadFailure(const Drive& volume, const VolumePath& path) {
  HostFailure& failure = dos_state.host_failure;
  failure = {};
  failure.host_path = EscapeControls(volume.Describe(path));
  if (const int error = volume.HostError(); error != 0)
    failure.reason = std::strerror(error);
}

// The real path of host_path when it names an existing directory; empty otherwise.
std::string ExistingHostDirectory(const std::string& host_path) {
  char* resolved = realpath(host_path.c_str(), nullptr);
  if (resolved == nullptr)
    return {};
  std::string target(resolved);
  std::free(resolved);
  struct stat target_stat {};
  if (stat(target.c_str(), &target_stat) != 0 || !S_ISDIR(target_stat.st_mode))
    return {};
  return target;
}

// Turns the real path of an existing host directory into the DOS path of
// the drive whose root holds it most deeply; held tells whether a drive
// holds it at all (the path is empty when it does but cannot be reached).
std::string HostPathToDosPath(const std::string& target, bool& held) {
  char best_letter = 0;
  std::string best_rest;
  std::size_t best_depth = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (CheckDrive(letter) != kDosOk)
      continue;
    const std::string* host_root = DriveAt(letter).volume->HostRoot();
    if (host_root == nullptr)
      continue;
    char* root_resolved = realpath(host_root->c_str(), nullptr);
    if (root_resolved == nullptr)
      continue;
    const std::string root(root_resolved);
    std::free(root_resolved);
    std::string rest;
    if (target == root) {
      rest = "";
    } else if (root == "/" && target.size() > 1) {
      rest = target.substr(1);
    } else if (target.size() > root.size() && target.compare(0, root.size(), root) == 0 &&
               target[root.size()] == '/') {
      rest = target.substr(root.size() + 1);
    } else {
      continue;
    }
    // On equal roots the current drive is the natural choice.
    if (best_letter == 0 || root.size() > best_depth ||
        (root.size() == best_depth && letter == dos_state.current_drive)) {
      best_letter = letter;
      best_rest = rest;
      best_depth = root.size();
    }
  }
  held = best_letter != 0;
  if (best_letter == 0)
    return {};
  Position at;
  if (ResolveDirectory(best_letter, "/" + best_rest, at, StepMatch::HostExact) != kDosOk)
    return {};
  return std::string{best_letter, ':'} + DosPathText(at.path);
}

// The host directory the program was started in.
std::string StartDirectory(const PcConfig& config) {
  if (!config.start_directory.empty())
    return config.start_directory;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr)
    return {};
  std::string result(cwd);
  std::free(cwd);
  return result;
}

// The program's first argument as the drive's DOS path when it names a host
// directory on a drive; otherwise as given, in code page 437, and the host
// directory it names noted when no drive holds it.
std::string FirstParam(const std::string& argument, const std::string& start_directory) {
  std::string host_path = argument;
  if (host_path == "~" || host_path.rfind("~/", 0) == 0) {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      host_path = std::string(home) + host_path.substr(1);
    }
  }
  if (!host_path.empty() && host_path.front() != '/')
    host_path = start_directory + "/" + host_path;
  if (const std::string target = argument.empty() ? "" : ExistingHostDirectory(host_path);
      !target.empty()) {
    bool held = false;
    if (std::string dos_path = HostPathToDosPath(target, held); !dos_path.empty())
      return dos_path;
    if (!held)
      dos_state.first_param_on_no_drive = target;
  }
  return HostNameToCp437(argument);
}

// Matches one 11-character FCB-style name (8 + 3, blank filled) to a pattern
// in the same form, where "?" matches any character.
using FcbName = std::array<char, 11>;

FcbName PatternToFcb(std::string_view pattern) {
  FcbName fcb;
  fcb.fill(' ');
  const std::size_t dot = pattern.find('.');
  const auto fill = [&](std::string_view part, std::size_t begin, std::size_t width) {
    for (std::size_t i = 0, pos = begin; i < part.size() && pos < begin + width; ++i) {
      if (part[i] == '*') {
        while (pos < begin + width)
          fcb[pos++] = '?';
        break;
      }
      fcb[pos++] = UpperCase(part[i]);
    }
  };
  fill(pattern.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos)
    fill(pattern.substr(dot + 1), 8, 3);
  return fcb;
}

FcbName NameToFcb(std::string_view name) {
  FcbName fcb;
  fcb.fill(' ');
  std::size_t dot = name.find('.');
  if (name == "." || name == "..")
    dot = std::string_view::npos;
  const std::string_view base = name.substr(0, dot);
  for (std::size_t i = 0; i < base.size() && i < 8; ++i)
    fcb[i] = UpperCase(base[i]);
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    for (std::size_t i = 0; i < extension.size() && i < 3; ++i)
      fcb[8 + i] = UpperCase(extension[i]);
  }
  return fcb;
}

FcbName LabelToFcb(std::string_view label) {
  FcbName fcb;
  fcb.fill(' ');
  for (std::size_t i = 0; i < label.size() && i < fcb.size(); ++i)
    fcb[i] = UpperCase(label[i]);
  return fcb;
}

bool MatchesFcb(const FcbName& pattern, const FcbName& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i])
      return false;
  }
  return true;
}

// Hidden, system and directory entries need their bit in the mask.
bool PassesMask(std::uint8_t attr, std::uint8_t mask) {
  constexpr std::uint8_t kSelective = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attr & kSelective & ~mask) == 0;
}

SearchPlace PlaceOf(const SearchSlot& slot) {
  return {slot.letter, DriveAt(slot.letter).volume.get(), slot.directory.get(), &slot.path,
          slot.walk};
}

// Tells the observer that the search of slot has ended with status.
void EndObservedSearch(SearchSlot& slot, int status) {
  if (slot.observed && dos_state.observer != nullptr)
    dos_state.observer->SearchEnded(PlaceOf(slot), status);
  slot.observed = false;
  slot.directory.reset();
  slot.path.clear();
}

void ClearEntries(SearchSlot& slot) {
  if (slot.rest)
    slot.rest->EndEarly();
  slot.entries.clear();
  slot.next = 0;
  slot.end_status = kDosNoMoreFiles;
  slot.rest.reset();
  slot.rest_volume = nullptr;
}

void ReleaseSlot(SearchRec& rec) {
  auto& searches = dos_state.searches;
  if (rec.slot >= 0 && static_cast<std::size_t>(rec.slot) < searches.size()) {
    SearchSlot& slot = searches[static_cast<std::size_t>(rec.slot)];
    EndObservedSearch(slot, kDosOk);
    slot.in_use = false;
    slot.owner = nullptr;
    ClearEntries(slot);
  }
  rec.slot = -1;
}

// A free search slot (one whose buffers are reused when possible).
std::size_t TakeSlot(const SearchRec& rec) {
  auto& searches = dos_state.searches;
  for (std::size_t i = 0; i < searches.size(); ++i) {
    // A record that starts again abandons its earlier search.
    if (searches[i].in_use && searches[i].owner == &rec) {
      EndObservedSearch(searches[i], kDosOk);
      searches[i].in_use = false;
    }
  }
  for (std::size_t i = 0; i < searches.size(); ++i) {
    if (!searches[i].in_use) {
      searches[i].in_use = true;
      searches[i].owner = &rec;
      ClearEntries(searches[i]);
      return i;
    }
  }
  searches.emplace_back();
  searches.back().in_use = true;
  searches.back().owner = &rec;
  return searches.size() - 1;
}

SearchSlot& TakeSlotFor(SearchRec& rec) {
  const std::size_t index = TakeSlot(rec);
  rec.slot = static_cast<int>(index);
  return dos_state.searches[index];
}

// Notes the file name of the directory at path on drive letter as damaged
// for reason; a file noted before keeps its first reason.
void NoteDamage(char letter, const Drive& volume, const VolumePath& path, std::string_view name,
                const std::string& reason) {
  DosState& dos = dos_state;
  std::string where = volume.Describe(path);
  const char separator = volume.HostRoot() != nullptr ? '/' : '\\';
  if (where.empty() || where.back() != separator)
    where += separator;
  where += Cp437ToUtf8(name);
  const auto [place, added] = dos.damaged_file_index.try_emplace(where, dos.damaged_files.size());
  if (added) {
    std::string dos_path = std::string{letter, ':'} + DosPathText(path);
    if (dos_path.back() != '\\')
      dos_path += '\\';
    dos_path += name;
    dos.damaged_files.push_back({std::move(dos_path), std::move(where), reason});
  }
  dos.damaged_files[place->second].last_note = ++dos.damage_notes;
}

// Notes the files of the directory just read that lie on damaged sectors.
void NoteEntryDamage(char letter, Drive& volume, const VolumePath& path) {
  for (const auto& [name, reason] : volume.TakeEntryDamage())
    NoteDamage(letter, volume, path, name.View(), reason);
}

// True when dir was searched before under a path other than path; notes
// it under path when it was not searched yet. The label search reads no
// directory and is left out.
bool ListedElsewhere(DriveState& drive, const Directory& dir, const VolumePath& path,
                     std::uint8_t mask) {
  if (mask == kAttrVolumeId)
    return false;
  const DirectoryId id = dir.Id();
  std::string text = DosPathText(path);
  // Directories made one after another mostly come in the order of their ids.
  const std::size_t before = drive.listed.size();
  const auto at = drive.listed.try_emplace(drive.listed.end(), {id.device, id.number}, text);
  return drive.listed.size() == before && at->second != text;
}

// Leaves out of slot's entries from first on those its mask does not take.
void KeepWanted(SearchSlot& slot, std::size_t first) {
  const auto unwanted = std::remove_if(slot.entries.begin() + static_cast<std::ptrdiff_t>(first),
                                       slot.entries.end(), [&](const FoundEntry& entry) {
                                         return (entry.Attr & kAttrVolumeId) != 0 ||
                                                !PassesMask(entry.Attr, slot.mask);
                                       });
  slot.entries.erase(unwanted, slot.entries.end());
}

// Begins the search in the directory open last in open into slot; kDosOk
// or a DOS error. Order: the label, then the volume's own, the first of
// them in slot's entries and the rest in slot.rest when the volume hands
// them out in pieces. A read that breaks off after some entries keeps
// them, and its error is given after the last.
int GatherEntries(char letter, const std::vector<DirectoryPtr>& open, const VolumePath& path,
                  const FcbName& pattern, std::uint8_t mask, SearchSlot& slot) {
  DriveState& drive = DriveAt(letter);
  const bool is_root = open.size() == 1;
  if (is_root && drive.label && (mask & kAttrVolumeId) != 0 &&
      MatchesFcb(pattern, LabelToFcb(drive.label->View()))) {
    FoundEntry entry;
    entry.Attr = kAttrVolumeId;
    entry.Time = drive.volume->LabelTime(*open.front());
    entry.Size = 0;
    entry.Name = drive.label->View();
    slot.entries.push_back(entry);
  }
  if (mask == kAttrVolumeId)
    return kDosOk;

  const Directory* parent = is_root ? nullptr : open[open.size() - 2].get();
  const std::size_t first = slot.entries.size();
  // "*.*" and the like match every name, the walk's search among them.
  const bool matches_all =
      std::all_of(pattern.begin(), pattern.end(), [](char ch) { return ch == '?'; });
  const int status = drive.volume->StartEntries(
      *open.back(), parent,
      [pattern, matches_all](std::string_view dos_name) {
        return matches_all || MatchesFcb(pattern, NameToFcb(dos_name));
      },
      slot.entries, slot.rest);
  if (slot.rest)
    slot.rest_volume = drive.volume.get();
  NoteEntryDamage(letter, *drive.volume, path);
  if (status != kDosOk)
    NoteReadFailure(*drive.volume, path);
  if (status != kDosOk && slot.entries.size() == first && !slot.rest) {
    slot.entries.clear();
    return status;
  }
  if (status != kDosOk)
    slot.end_status = status;
  slot.mask = mask;
  KeepWanted(slot, first);
  return kDosOk;
}

// Notes where the printer's and the record's files are (the printout, and a rendered job's
// temporary file beside it) when they changed, so that no listing holds
// them, even when they were made after a directory was first read.
void NoteHiddenFiles() {
  DosState& dos = dos_state;
  // Asked before every search: the same files again take no memory.
  static thread_local std::vector<std::string> printer_paths;
  if (hidden_files_source != nullptr)
    hidden_files_source(printer_paths);
  else
    printer_paths.clear();
  const std::vector<std::string>& kept = dos.hidden_paths;
  if (kept.size() == printer_paths.size() + dos.record_paths.size() &&
      std::equal(printer_paths.begin(), printer_paths.end(), kept.begin()) &&
      std::equal(dos.record_paths.begin(), dos.record_paths.end(),
                 kept.begin() + static_cast<std::ptrdiff_t>(printer_paths.size()))) {
    return;
  }
  std::vector<std::string> paths = printer_paths;
  paths.insert(paths.end(), dos.record_paths.begin(), dos.record_paths.end());
  dos.hidden_files.clear();
  for (const std::string& path : paths)
    dos.hidden_files.push_back(HiddenHostFileAt(path));
  dos.hidden_paths = std::move(paths);
}

// Takes the volume out of drive, as a floppy taken out; its searches end
// with the entries in hand.
void EjectVolume(DriveState& drive) {
  for (SearchSlot& slot : dos_state.searches) {
    if (slot.rest && slot.rest_volume == drive.volume.get()) {
      slot.rest.reset();
      slot.rest_volume = nullptr;
    }
  }
  drive.listed.clear();
  drive.volume.reset();
  drive.open.clear();
  drive.current.clear();
  drive.label.reset();
  drive.problem.clear();
  drive.image_name.clear();
}

// Puts volume in drive at its root, with the label it carries; a volume
// whose root cannot be reached leaves the drive not ready.
void PutVolume(DriveState& drive, std::unique_ptr<Drive> volume) {
  EjectVolume(drive);
  drive.volume = std::move(volume);
  if (!drive.volume)
    return;
  if (const std::optional<std::string> own = drive.volume->OwnLabel())
    drive.label = BoundedString<11>(*own);
  if (DirectoryPtr root = drive.volume->OpenRoot())
    drive.open.push_back(std::move(root));
}

// Puts the volume of source in drive, at its root; a volume that cannot be
// reached leaves the drive not ready.
void InsertVolume(DriveState& drive, const VolumeSource& source) {
  std::string problem;
  std::unique_ptr<Drive> volume =
      volume_factory != nullptr ? volume_factory(source, problem) : nullptr;
  PutVolume(drive, std::move(volume));
  drive.problem = std::move(problem);
  drive.image_name = source.name;
}

}  // namespace

void SetHiddenHostFilesSource(void (*source)(std::vector<std::string>& files)) {
  hidden_files_source = source;
}

void SetVolumeFactory(VolumeFactory factory) {
  volume_factory = factory;
}

void ResetDos(const DosConfig& config) {
  DosState& dos = dos_state;
  dos = {};
  const std::string start_directory = StartDirectory(pc_state.config);
  for (char letter : {'A', 'B'})
    dos.drives[static_cast<std::size_t>(letter - 'A')].exists = true;
  std::array<std::vector<VolumeSource>, 26> sources;
  sources['C' - 'A'].push_back({false, start_directory, 0});
  std::array<bool, 26> mapped{};
  for (const DriveMapping& mapping : config.drives) {
    const char letter = UpperCase(mapping.letter);
    if (letter < 'A' || letter > 'Z')
      continue;
    const auto index = static_cast<std::size_t>(letter - 'A');
    if (!mapped[index])
      sources[index].clear();
    mapped[index] = true;
    sources[index].push_back(
        {mapping.image, mapping.host_path, mapping.partition, mapping.box, mapping.member,
         mapping.name});
  }
  for (std::size_t index = 0; index < sources.size(); ++index) {
    if (sources[index].empty())
      continue;
    DriveState& drive = dos.drives[index];
    drive.exists = true;
    drive.stacked = sources[index].size() > 1;
    InsertVolume(drive, sources[index].front());
    drive.waiting.assign(sources[index].begin() + 1, sources[index].end());
  }
  for (const DriveLabel& label : config.labels) {
    const char letter = UpperCase(label.letter);
    if (letter < 'A' || letter > 'Z')
      continue;
    DriveState& drive = dos.drives[static_cast<std::size_t>(letter - 'A')];
    if (drive.volume == nullptr || drive.volume->HostRoot() != nullptr)
      drive.label = label.label;
  }
  for (std::size_t i = 0; i < config.arguments.size(); ++i) {
    dos.params.push_back(i == 0 ? FirstParam(config.arguments[0], start_directory)
                                  : HostNameToCp437(config.arguments[i]));
  }
}

void SetDosObserver(DosObserver* observer) {
  dos_state.observer = observer;
}

void KeepRecordFilesOutOfListings(std::vector<std::string> host_paths) {
  dos_state.record_paths = std::move(host_paths);
}

void InsertDriveVolume(char letter, std::unique_ptr<Drive> volume) {
  DriveState& drive = DriveAt(UpperCase(letter));
  drive.exists = true;
  PutVolume(drive, std::move(volume));
}

void SwapFloppies() {
  for (char letter : {'A', 'B'}) {
    DriveState& drive = DriveAt(letter);
    if (!drive.stacked)
      continue;
    if (drive.waiting.empty()) {
      EjectVolume(drive);
      continue;
    }
    InsertVolume(drive, drive.waiting.front());
    drive.waiting.erase(drive.waiting.begin());
  }
}

int FindFirst(std::string_view pattern, std::uint8_t attr_mask, SearchRec& rec) {
  ReleaseSlot(rec);
  dos_state.host_failure = {};
  NoteHiddenFiles();
  std::string_view rest = pattern;
  const char letter = SplitDrive(rest);
  std::size_t last_separator = rest.size();
  for (std::size_t i = rest.size(); i > 0; --i) {
    if (IsSeparator(rest[i - 1])) {
      last_separator = i - 1;
      break;
    }
  }
  const std::string_view directory =
      last_separator == rest.size() ? std::string_view() : rest.substr(0, last_separator + 1);
  const std::string_view file_pattern =
      last_separator == rest.size() ? rest : rest.substr(last_separator + 1);

  const FcbName fcb = PatternToFcb(file_pattern);
  // The walk's search in the current directory reuses the change's directories.
  static thread_local Position at;
  int status = directory.empty() ? CheckDrive(letter) : ResolveDirectory(letter, directory, at);
  if (status == kDosOk) {
    const std::vector<DirectoryPtr>& open = directory.empty() ? DriveAt(letter).open : at.open;
    SearchSlot& slot = TakeSlotFor(rec);
    if (dos_state.observer != nullptr) {
      slot.observed = true;
      slot.walk = rec.walk;
      slot.letter = letter;
      slot.directory = open.back();
      slot.path = directory.empty() ? DriveAt(letter).current : at.path;
      dos_state.observer->SearchStarted(PlaceOf(slot), pattern, attr_mask);
    }
    const VolumePath& where = directory.empty() ? DriveAt(letter).current : at.path;
    status = ListedElsewhere(DriveAt(letter), *open.back(), where, attr_mask)
                 ? kDosListedBefore
                 : GatherEntries(letter, open, where, fcb, attr_mask, slot);
    if (status != kDosOk)
      EndObservedSearch(slot, status);
  }
  if (status != kDosOk) {
    ReleaseSlot(rec);
    return status;
  }
  return FindNext(rec);
}

int FindNext(SearchRec& rec) {
  auto& searches = dos_state.searches;
  if (rec.slot < 0 || static_cast<std::size_t>(rec.slot) >= searches.size() ||
      !searches[static_cast<std::size_t>(rec.slot)].in_use) {
    rec.slot = -1;
    return kDosNoMoreFiles;
  }
  SearchSlot& slot = searches[static_cast<std::size_t>(rec.slot)];
  while (slot.next >= slot.entries.size() && slot.rest) {
    slot.entries.clear();
    slot.next = 0;
    if (slot.rest->More(slot.entries)) {
      KeepWanted(slot, 0);
    } else {
      slot.rest.reset();
      slot.rest_volume = nullptr;
    }
  }
  if (slot.next >= slot.entries.size()) {
    const int status = slot.end_status;
    EndObservedSearch(slot, status);
    ReleaseSlot(rec);
    return status;
  }
  rec.Found = slot.entries[slot.next++];
  if (slot.observed && dos_state.observer != nullptr)
    dos_state.observer->EntryDelivered(PlaceOf(slot), rec.Found);
  return kDosOk;
}

void FindClose(SearchRec& rec) {
  ReleaseSlot(rec);
}

void NoteDamagedFile(const SearchPlace& place, std::string_view dos_name,
                     const std::string& reason) {
  if (place.volume != nullptr && place.path != nullptr)
    NoteDamage(place.letter, *place.volume, *place.path, dos_name, reason);
}

const std::vector<DamagedFile>& DamagedFiles() {
  return dos_state.damaged_files;
}

std::uint64_t DamageNotes() {
  return dos_state.damage_notes;
}

std::string DamagedFilesMessage() {
  constexpr std::size_t kShown = 5;
  const auto& damaged = dos_state.damaged_files;
  if (damaged.empty())
    return {};
  const std::size_t count = damaged.size();
  std::string message = "vorn: " + std::to_string(count) +
                        (count == 1 ? " file is damaged on its disk image, its contents"
                                    : " files are damaged on their disk images, their contents") +
                        " not read whole:\n";
  std::size_t shown = 0;
  for (const DamagedFile& file : damaged) {
    if (shown++ == kShown)
      break;
    message += "vorn:   " + EscapeControls(file.host_path) + ": " + file.reason + "\n";
  }
  if (count > kShown)
    message += "vorn:   and " + std::to_string(count - kShown) + " more\n";
  return message;
}

BoundedString<79> GetCurrentDirectory() {
  const char letter = dos_state.current_drive;
  BoundedString<79> text;
  text.Append(letter);
  text.Append(':');
  text.Append(DosPathText(DriveAt(letter).current));
  return text;
}

namespace {

// Resolves a path as the change of directory takes it into its drive and
// the directory it names; kDosOk, or the DOS error the change gives.
int ResolvePath(std::string_view path, char& letter, Position& resolved) {
  NoteHiddenFiles();
  std::string_view rest = path;
  letter = SplitDrive(rest);
  if (const int status = CheckDrive(letter); status != kDosOk)
    return status;
  if (const int status = ResolveDirectory(letter, rest, resolved); status != kDosOk)
    return status;
  if (DosPathChars(resolved.path) > kMaxDosPathChars)
    return kDosPathNotFound;
  return kDosOk;
}

}  // namespace

bool IsRelativePath(std::string_view path) {
  if (HasDrive(path))
    path.remove_prefix(2);
  return path.empty() || !IsSeparator(path.front());
}

std::size_t PathCharsFromRoot(std::string_view path) {
  return HasDrive(path) ? path.size() - 2 : path.size();
}

int CanonicalPath(std::string_view path, BoundedString<79>& canonical) {
  char letter = 0;
  Position resolved;
  if (const int status = ResolvePath(path, letter, resolved); status != kDosOk)
    return status;
  // Built apart, as path may be canonical's own text.
  BoundedString<79> text;
  if (HasDrive(path) || IsRelativePath(path)) {
    text.Append(letter);
    text.Append(':');
  }
  text.Append(DosPathText(resolved.path));
  canonical = text;
  return kDosOk;
}

int ChangeDirectory(std::string_view path) {
  if (path.empty())
    return kDosOk;
  char letter = 0;
  Position resolved;
  if (const int status = ResolvePath(path, letter, resolved); status != kDosOk) {
    NoteHostFailure(letter, resolved);
    return status;
  }
  DriveState& drive = DriveAt(letter);
  drive.current = std::move(resolved.path);
  drive.open = std::move(resolved.open);
  dos_state.current_drive = letter;
  return kDosOk;
}

bool IsOnHostDirectory(std::string_view dos_path) {
  const char letter = SplitDrive(dos_path);
  return CheckDrive(letter) == kDosOk && DriveAt(letter).volume->HostRoot() != nullptr;
}

std::string HostPathForMessage(std::string_view dos_path) {
  std::string_view rest = dos_path;
  const char letter = SplitDrive(rest);
  if (CheckDrive(letter) != kDosOk)
    return Cp437ToUtf8(dos_path);
  // As far as the path resolves, then the rest as given.
  Position at;
  ResolveDirectory(letter, rest, at);
  return ReachedPathText(*DriveAt(letter).volume, at);
}

const HostFailure& LastHostFailure() {
  return dos_state.host_failure;
}

namespace {

// The clock's moment in local time, held within what DOS can report:
// 1 January 1980 00:00:00 to 31 December 2099 23:59:59.
std::tm DosLocalTime() {
  const std::time_t now = pc_state.clock->Now();
  std::tm local{};
  std::tm earliest{};
  earliest.tm_year = 80;
  earliest.tm_mday = 1;
  earliest.tm_wday = 2;  // a Tuesday
  std::tm latest{};
  latest.tm_year = 199;
  latest.tm_mon = 11;
  latest.tm_mday = 31;
  latest.tm_hour = 23;
  latest.tm_min = 59;
  latest.tm_sec = 59;
  latest.tm_wday = 4;  // a Thursday
  if (localtime_r(&now, &local) == nullptr)
    return now < 0 ? earliest : latest;
  if (local.tm_year < earliest.tm_year)
    return earliest;
  if (local.tm_year > latest.tm_year)
    return latest;
  return local;
}

}  // namespace

DosDate GetDate() {
  const std::tm local = DosLocalTime();
  DosDate date;
  date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  date.day = static_cast<std::uint8_t>(local.tm_mday);
  date.day_of_week = static_cast<std::uint8_t>(local.tm_wday);
  return date;
}

DosTime GetTime() {
  const std::tm local = DosLocalTime();
  DosTime time;
  time.hour = static_cast<std::uint8_t>(local.tm_hour);
  time.minute = static_cast<std::uint8_t>(local.tm_min);
  time.second = static_cast<std::uint8_t>(local.tm_sec);
  return time;
}

const std::string& FirstParamOnNoDrive() {
  return dos_state.first_param_on_no_drive;
}

int ParamCount() {
  return static_cast<int>(dos_state.params.size());
}

BoundedString<255> ParamStr(int index) {
  if (index < 1 || index > ParamCount())
    return {};
  return BoundedString<255>(dos_state.params[static_cast<std::size_t>(index - 1)]);
}

}  // namespace platform
