/*
 * The host command line: options into a MachineConfig, the rest into the
 * program's own arguments. Messages name the bad option or value in one line.
 */
#include "platform/host/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <string_view>
#include <vector>

#include "platform/catalogue/catalogue_find.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/volume_label.h"
#include "platform/host/box_list.h"
#include "platform/host/record_outputs.h"
#include "platform/hostfs/host_drive.h"
#include "platform/machine/drive_targets.h"
#include "platform/pc/key_script.h"
#include "platform/printer/printer.h"
#include "platform/text/decimal_text.h"
#include "platform/text/file_paths.h"
#include "platform/text/host_messages.h"

namespace platform {

namespace {

// Splits "X=REST" with a drive letter X; false when it does not have that form.
bool SplitLetter(std::string_view value, char& letter, std::string& rest) {
  if (value.size() < 2 || value[1] != '=')
    return false;
  char ch = value[0];
  if (ch >= 'a' && ch <= 'z')
    ch = static_cast<char>(ch - 32);
  if (ch < 'A' || ch > 'Z')
    return false;
  letter = ch;
  rest = std::string(value.substr(2));
  return true;
}

std::string BadValue(std::string_view option, std::string_view value, std::string_view expected) {
  return std::string(kMessagePrefix) + "invalid value " + Quoted(value) + " for " +
         std::string(option) + " (" + std::string(expected) + ")";
}

// Checks a value and stores it in the result; an empty text, or the message.
// A flag's handler is called with an empty value.
using ValueHandler = std::function<std::string(CommandLine&, std::string_view option,
                                               std::string_view value, const std::string& cwd)>;

// One line of --help: what follows the option's names (its value), and the
// text beside it, lines separated by "\n".
struct OptionHelp {
  std::string value;
  std::string text;
};

enum class OptionKind { Flag, Value, EndOfOptions };

// One option as the parser reads it and --help shows it: the heading it
// stands under in --help ("" for the closing group), every spelling of it
// (as --help lists them), what it takes, its handler and its help lines.
struct OptionRow {
  std::string heading;
  std::vector<std::string_view> names;
  OptionKind kind;
  ValueHandler parse;
  std::vector<OptionHelp> help;
};

// The value that name chooses among choices, or none.
template <typename Value>
std::optional<Value> Choice(std::initializer_list<std::pair<std::string_view, Value>> choices,
                            std::string_view name) {
  for (const auto& [choice, value] : choices) {
    if (choice == name)
      return value;
  }
  return std::nullopt;
}

template <typename Value>
using Choices = std::vector<std::pair<std::string_view, Value>>;

// The choices' names joined: between each two, and last before the last.
template <typename Value>
std::string ChoiceNames(const Choices<Value>& choices, std::string_view between,
                        std::string_view last) {
  std::string names;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0)
      names += i + 1 == choices.size() ? last : between;
    names += choices[i].first;
  }
  return names;
}

// An option whose value is one of choices, stored in the field of the
// config; given (when set) notes that it was given. --help shows the
// choices as a|b|c, a bad value names them as "a, b or c".
template <typename Value, typename Part, typename Field>
OptionRow ChoiceRow(std::string heading, std::string_view name, Field Part::*field,
                    Choices<Value> choices, std::string help,
                    bool CommandLine::*given = nullptr) {
  const std::string expected = ChoiceNames(choices, ", ", " or ");
  std::string shown = ChoiceNames(choices, "|", "|");
  return {std::move(heading),
          {name},
          OptionKind::Value,
          [=](CommandLine& line, std::string_view option, std::string_view value,
              const std::string&) -> std::string {
            for (const auto& [choice, chosen] : choices) {
              if (choice == value) {
                line.config.*field = chosen;
                if (given != nullptr)
                  line.*given = true;
                return {};
              }
            }
            return BadValue(option, value, expected);
          },
          {{std::move(shown), std::move(help)}}};
}

// A flag that sets a field of the config, or of the command line.
template <typename Part>
OptionRow FlagRow(std::string heading, std::vector<std::string_view> names, bool Part::*field,
                  std::string help) {
  return {std::move(heading),
          std::move(names),
          OptionKind::Flag,
          [field](CommandLine& line, auto&&...) {
            if constexpr (std::is_same_v<Part, CommandLine>)
              line.*field = true;
            else
              line.config.*field = true;
            return std::string();
          },
          {{"", std::move(help)}}};
}

// An option whose value its part checks: check gives the value for the
// field, or none with what it expects (for the message). A check that needs
// the current directory is given it.
template <typename Check, typename Part, typename Field>
OptionRow CheckedRow(std::string heading, std::string_view name, Field Part::*field, Check check,
                     std::vector<OptionHelp> help) {
  return {std::move(heading),
          {name},
          OptionKind::Value,
          [=](CommandLine& line, std::string_view option, std::string_view value,
              const std::string& cwd) -> std::string {
            std::string expected;
            const auto checked = [&] {
              if constexpr (std::is_invocable_v<Check, std::string_view, std::string&>)
                return check(value, expected);
              else
                return check(value, cwd, expected);
            }();
            if (!checked)
              return BadValue(option, value, expected);
            line.config.*field = *checked;
            return {};
          },
          std::move(help)};
}

// A file the run writes besides the paper (what: "manifest", "verify
// report"), checked by the record's outputs; a refusal is one of the data.
OptionRow RecordFileRow(std::string heading, std::string_view name, std::string_view what,
                        std::string MachineConfig::*field, std::vector<OptionHelp> help) {
  return {std::move(heading),
          {name},
          OptionKind::Value,
          [=](CommandLine& line, std::string_view, std::string_view value,
              const std::string& cwd) -> std::string {
            std::string path;
            if (std::string problem = RecordFileProblem(what, value, cwd, path); !problem.empty()) {
              line.error_in_data = true;
              return problem;
            }
            line.config.*field = std::move(path);
            return {};
          },
          std::move(help)};
}

// --drive X=PATH: the drive mapped to what PATH names, an image opened once.
std::string MapDrive(CommandLine& line, std::string_view option, std::string_view value,
                     const std::string& cwd) {
  char letter = 0;
  std::string path;
  if (!SplitLetter(value, letter, path) || path.empty())
    return BadValue(option, value, "X=PATH with a drive letter X");
  DriveMapping mapping{letter, {}};
  const DriveTarget target = FindDriveTarget(path, cwd, mapping);
  if (!target.problem.empty()) {
    if (target.missing)
      line.error_in_data = true;
    return std::string(kMessagePrefix) + std::string(option) + " " + Quoted(value) + ": " +
           target.problem;
  }
  const std::string file = mapping.partition == 0 ? path : path.substr(0, path.rfind('@'));
  if (!target.image_problem.empty()) {
    line.error_in_data = true;
    return std::string(kMessagePrefix) + file + ": " + target.image_problem;
  }
  if (!target.notice.empty())
    line.notices.push_back(std::string(kMessagePrefix) + file + ": " + target.notice);
  line.config.drives.push_back(std::move(mapping));
  return {};
}

// Every option, in the order --help lists them.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> options = {
      {"Drives",
       {"--drive"},
       OptionKind::Value,
       MapDrive,
       {{"X=PATH",
         "drive X: is the host directory PATH (repeatable);\n"
         "C: is the current directory unless mapped"},
        {"X=FILE[@N]",
         "drive X: is the disk image FILE (a floppy or a hard\n"
         "disk; @N for its partition N: 1 to 4 in the MBR, 5\n"
         "and on its logical drives): raw, a\n"
         "sector image (IMD, TD0 ...), in a zip or 7z, or a\n"
         "CD-ROM image (ISO 9660)"},
        {"A=FILE ...",
         "a stack of floppy images on A: (or B:): the first is\n"
         "in the drive at start-up, the next goes in at each\n"
         "yes to \"Run VORN Again?\", after the last none"}}},
      {"Drives",
       {"--label"},
       OptionKind::Value,
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         char letter = 0;
         std::string name;
         if (!SplitLetter(value, letter, name) || name.empty()) {
           return BadValue(option, value, "X=NAME with a drive letter X");
         }
         std::string expected;
         std::string label = VolumeLabelOf(name, expected);
         if (label.empty())
           return BadValue(option, value, expected);
         line.config.labels.push_back({letter, std::move(label)});
         return {};
       },
       {{"X=NAME",
         "host drive X: has the volume label NAME (at most 11\n"
         "characters); an image has its own"}}},
      {"A box of disk images",
       {"--box"},
       OptionKind::Value,
       [](CommandLine& line, std::string_view, std::string_view value,
          const std::string&) -> std::string {
         line.box_arguments.emplace_back(value);
         return {};
       },
       {{"IMAGE...",
         "catalogue the disk images one after another on A:,\n"
         "onto one printout: IMAGE files (IMAGE@N: its\n"
         "partition N), or folders walked with their\n"
         "subfolders, whose files are told by their bytes\n"
         "(and .img .ima .dsk .vfd .flp .hdd files taken\n"
         "whatever they hold), in natural order of their paths\n"
         "(disk2 before disk10); each image in a zip or 7z and\n"
         "each FAT partition of a hard disk a disk of its own;\n"
         "files that are no disk image are passed over and\n"
         "named; the options screen is shown once, each disk\n"
         "gets its own Floppy Name, and the printout ends with\n"
         "the back matter"}}},
      ChoiceRow<BoxNames>("A box of disk images", "--box-names", &MachineConfig::box_names,
                          {{"file", BoxNames::File}, {"label", BoxNames::Label}},
                          "Floppy Names from the file names (default) or from\n"
                          "the volume labels, falling back to the file names",
                          &CommandLine::box_names_given),
      FlagRow("A box of disk images", {"--index"}, &MachineConfig::index,
              "print the back matter after the last run too: the\n"
              "disks, an index of file names and the duplicates"),
      FlagRow("A box of disk images", {"--hash"}, &MachineConfig::hash_contents,
              "read the files of host directories for the duplicates\n"
              "(files on disk images are always read)"),
      {"A box of disk images",
       {"--no-members"},
       OptionKind::Flag,
       [](CommandLine& line, auto&&...) {
         line.config.read_members = false;
         return std::string();
       },
       {{"",
         "leave the members of archives (ZIP, LZH, ARJ, ARC ...)\n"
         "out of the record: the files alone are read"}}},
      CheckedRow("Devices", "--printer", &MachineConfig::printer, PrinterDestinationOf,
                 {{"DEST",
                   "LPT1 goes to the file DEST, or to |COMMAND (run with\n"
                   "/bin/sh -c in the current directory), or - (standard\n"
                   "output, with --display none); default: LPT1.PRN\n"
                   "in the current directory. DEST.pdf is rendered as PDF,\n"
                   "DEST.txt as text, anything else is the raw printer bytes"}}),
      ChoiceRow<PrinterFormat>("Devices", "--printer-format", &MachineConfig::printer_format,
                               {{"raw", PrinterFormat::Raw},
                                {"pdf", PrinterFormat::Pdf},
                                {"text", PrinterFormat::Text}},
                               "what LPT1's bytes become, whatever DEST is called:\n"
                               "the raw bytes, or the printed pages as PDF or text"),
      ChoiceRow<Paper>("Devices", "--paper", &MachineConfig::paper,
                       {{"letter", Paper::Letter}, {"a4", Paper::A4}},
                       "the sheet the pages are rendered on (default: letter,\n"
                       "or a4 where the locale's country uses it)"),
      {"Devices",
       {"--keys"},
       OptionKind::Value,
       [](CommandLine& line, std::string_view, std::string_view value,
          const std::string&) -> std::string {
         const KeyScript script = ParseKeyScript(value);
         if (!script.error.empty()) {
           return std::string(kMessagePrefix) + script.error;
         }
         line.config.key_script = std::string(value);
         return {};
       },
       {{"SCRIPT",
         "type SCRIPT before the keyboard: {Enter}, {Esc},\n"
         "{F1} ..."}}},
      ChoiceRow<DisplayKind>("Devices", "--display", &MachineConfig::display,
                             {{"terminal", DisplayKind::Terminal}, {"none", DisplayKind::None}},
                             "show the screen on the terminal (default) or nowhere"),
      CheckedRow(
          "Devices", "--threads", &MachineConfig::threads, ReadThreadsOf,
          {{"N", "read host directories on N threads, 1 to " +
                     std::to_string(HostDrive::kMaxThreads) + " (default:\none per core, at most " +
                     std::to_string(HostDrive::kMaxThreads) + "); with 1 none is read ahead"}}),
      RecordFileRow("Manifest", "--manifest", "manifest", &MachineConfig::manifest,
                    {{"FILE",
                      "write every entry of every disk to FILE as data:\n"
                      "FILE.dat as a Logiqx DAT (a game per disk, a rom per\n"
                      "file), any other name as CSV (a row per disk and per\n"
                      "entry, with long names, deleted entries and sums)"}}),
      ChoiceRow<ManifestFormat>("Manifest", "--manifest-format", &MachineConfig::manifest_format,
                                {{"csv", ManifestFormat::Csv}, {"dat", ManifestFormat::Dat}},
                                "the manifest's format, whatever FILE is called"),
      CheckedRow("Manifest", "--verify", &MachineConfig::verify, VerifyManifestOf,
                 {{"MANIFEST",
                   "compare the catalogue with a manifest VORN wrote\n"
                   "before: files changed, missing or new, disks missing\n"
                   "or new, summed up on standard error; exit status 1 if\n"
                   "any"}}),
      RecordFileRow("Manifest", "--verify-report", "verify report", &MachineConfig::verify_report,
                    {{"FILE", "every difference as a row of the CSV file FILE"}}),
      {"Catalogue",
       {"--catalogue"},
       OptionKind::Value,
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string& cwd) -> std::string {
         if (value.empty())
           return BadValue(option, value, "a catalogue FILE, or default");
         line.config.catalogue =
             value == kDefaultCatalogueName ? std::string(value) : AbsoluteFilePath(value, cwd);
         return {};
       },
       {{"FILE|default",
         "record every disk and entry of the run in the SQLite\n"
         "catalogue FILE (made when missing), a disk catalogued\n"
         "again replacing its record; default: VORN_CATALOGUE or\n"
         "$XDG_DATA_HOME/vorn/catalogue.sqlite. With --find, the\n"
         "catalogue searched"}}},
      {"Catalogue",
       {"--find"},
       OptionKind::Value,
       [](CommandLine& line, std::string_view, std::string_view value,
          const std::string&) -> std::string {
         line.find = true;
         if (value == "--duplicates")
           line.find_request.duplicates = true;
         else
           line.find_request.query = std::string(value);
         return {};
       },
       {{"QUERY",
         "print the catalogue's entries that QUERY matches, a\n"
         "line each, and run nothing: name words (* and ?\n"
         "allowed), size>N size<N (K, M), date>YYYY-MM-DD,\n"
         "date<YYYY-MM-DD, disk:NAME, box:NAME, sha1:HEX, md5:HEX,\n"
         "crc32:HEX, deleted:yes; exit status 1 when none"}}},
      {"Catalogue",
       {"--duplicates"},
       OptionKind::Flag,
       [](CommandLine& line, auto&&...) {
         line.find = true;
         line.find_request.duplicates = true;
         return std::string();
       },
       {{"",
         "with or as --find: the groups of files of the same\n"
         "size and sums in every box of the catalogue, largest\n"
         "first"}}},
      {"Catalogue",
       {"--find-format"},
       OptionKind::Value,
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         const auto format =
             Choice<FindFormat>({{"text", FindFormat::Text}, {"csv", FindFormat::Csv}}, value);
         if (!format)
           return BadValue(option, value, "text or csv");
         line.find_request.format = *format;
         line.find_format_given = true;
         return {};
       },
       {{"text|csv", "what --find prints: a line per entry, or CSV"}}},
      ChoiceRow<VideoAdapter>("Machine", "--video", &MachineConfig::adapter,
                              {{"mda", VideoAdapter::Mda},
                               {"cga", VideoAdapter::Cga},
                               {"ega", VideoAdapter::Ega},
                               {"vga", VideoAdapter::Vga},
                               {"mcga", VideoAdapter::Mcga}},
                              "the display adapter (default: vga)"),
      ChoiceRow<int>("Machine", "--rows", &MachineConfig::rows, {{"25", 25}, {"43", 43}, {"50", 50}},
                     "text rows: 43 on ega or vga, 50 on vga (default: 25)"),
      CheckedRow("Machine", "--model-byte", &MachineConfig::model_byte, ModelByteOf,
                 {{"HEX", "the ROM model byte at F000:FFFE, 00 to FF"}}),
      FlagRow("Machine", {"--zenith"}, &MachineConfig::zenith_rom,
              "a Zenith ROM signature at F000:800C"),
      FlagRow("Machine", {"--shadow-buffer"}, &MachineConfig::shadow_buffer,
              "a multitasker with a video shadow buffer"),
      ChoiceRow<std::uint8_t>("Machine", "--cpu", &MachineConfig::processor_class,
                              {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}},
                              "processor class: 8086, 80186, 80286, 80386 (default: 3)"),
      CheckedRow("Machine", "--heap", &MachineConfig::heap_bytes, HeapBytesOf,
                 {{"BYTES", "heap size in bytes, at most " + std::to_string(kHeapLimitBytes)}}),
      FlagRow("", {"-h", "--help"}, &CommandLine::show_help, "show this help and exit"),
      FlagRow("", {"-V", "--version"}, &CommandLine::show_version, "show the version and exit"),
      {"", {"--"}, OptionKind::EndOfOptions, nullptr, {{"", "end of options"}}},
  };
  return options;
}

// The option spelled name, or null.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& option : OptionTable()) {
    for (std::string_view spelling : option.names) {
      if (spelling == name)
        return &option;
    }
  }
  return nullptr;
}

// Appends one option's line of --help: its names and value indented by 2,
// the text from column 25, beside them when they leave two blanks before it,
// else from the next line on.
void AppendOptionHelp(const std::vector<std::string_view>& names, const OptionHelp& help,
                      std::string& text) {
  constexpr std::size_t kTextColumn = 24;
  std::string line = " ";
  for (std::string_view name : names) {
    line += line.size() > 1 ? ", " : " ";
    line += name;
  }
  if (!help.value.empty())
    line += " " + help.value;
  std::string_view rest = help.text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (line.size() + 2 > kTextColumn) {
      text += line + "\n";
      line.clear();
    }
    line.resize(kTextColumn, ' ');
    line += rest.substr(0, end);
    text += line + "\n";
    line.clear();
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
}

const char* AdapterName(VideoAdapter adapter) {
  switch (adapter) {
    case VideoAdapter::Mda:
      return "mda";
    case VideoAdapter::Cga:
      return "cga";
    case VideoAdapter::Ega:
      return "ega";
    case VideoAdapter::Vga:
      return "vga";
    case VideoAdapter::Mcga:
      return "mcga";
  }
  return "?";
}

// Each drive mapped once, or A: and B: with a stack of disk images; each
// label on a host drive that exists; a message otherwise.
std::string CheckDrives(const MachineConfig& config) {
  std::string mapped;
  for (const auto& drive : config.drives) {
    if (mapped.find(drive.letter) == std::string::npos) {
      mapped += drive.letter;
      continue;
    }
    bool stack = drive.letter == 'A' || drive.letter == 'B';
    for (const auto& other : config.drives) {
      if (other.letter == drive.letter && !other.image)
        stack = false;
    }
    if (!stack) {
      return std::string(kMessagePrefix) + "--drive " + std::string(1, drive.letter) +
             ": is mapped more than once (only A: and B: take a stack of disk images)";
    }
  }
  for (const auto& label : config.labels) {
    const bool exists = label.letter <= 'C' || mapped.find(label.letter) != std::string::npos;
    if (!exists) {
      return std::string(kMessagePrefix) + "--label " + std::string(1, label.letter) +
             ": there is no drive " + std::string(1, label.letter) +
             ": (A:, B:, C: or one given with --drive)";
    }
    for (const auto& drive : config.drives) {
      if (drive.letter == label.letter && drive.image) {
        return std::string(kMessagePrefix) + "--label " + std::string(1, label.letter) +
               ": drive " + std::string(1, label.letter) +
               ": is a disk image, which has its own volume label";
      }
    }
  }
  return {};
}

// Puts the images of --box in A:, as a stack; a message when the box cannot
// be made or something else wants A: or a PATH.
std::string MakeBoxDrives(CommandLine& line, const std::string& cwd) {
  MachineConfig& config = line.config;
  if (line.box_arguments.empty()) {
    return line.box_names_given ? std::string(kMessagePrefix) + "--box-names needs --box"
                                : std::string();
  }
  if (!config.arguments.empty()) {
    return std::string(kMessagePrefix) + "--box takes no PATH (extra argument \"" +
           config.arguments.front() + "\"): each disk is catalogued from A:\\";
  }
  for (const auto& drive : config.drives) {
    if (drive.letter == 'A') {
      return std::string(kMessagePrefix) +
             "--box puts its images in drive A:, so --drive A= cannot be given with it";
    }
  }
  if (std::string error = MakeBox(line.box_arguments, cwd, config.box, config.box_notes,
                                  config.box_passed_over);
      !error.empty())
    return error;
  for (const BoxImage& image : config.box) {
    config.drives.push_back(
        {'A', image.path, true, image.partition, true, image.member, BoxImageName(image)});
  }
  return {};
}

// A printer file given with --printer must be one that can be written, so a
// missing folder is found before the screen is taken; a pipe's command is
// tried when it runs.
std::string CheckPrinterFile(const MachineConfig& config) {
  const std::string& dest = config.printer;
  if (dest == "-" && config.display == DisplayKind::Terminal)
    return std::string(kMessagePrefix) +
           "cannot print to standard output: the screen is there (add --display none)";
  if (dest.empty() || dest.front() == '|' || dest == "-")
    return {};
  const PrinterFormat format = config.printer_format.value_or(FormatForDestination(dest));
  const std::string problem =
      PrinterFileProblem(PrinterFilePath(dest, config.start_directory), format);
  if (problem.empty())
    return {};
  return std::string(kMessagePrefix) + "cannot print to " + EscapeControls(dest) + ": " + problem;
}

// A message when the printer's file is one of the disk images, which
// printing would write over; empty otherwise.
std::string CheckPrinterIsNoImage(const MachineConfig& config) {
  const std::string path = PrinterFilePath(config.printer, config.start_directory);
  if (path.empty())
    return {};
  struct stat printer_stat {};
  if (stat(path.c_str(), &printer_stat) != 0)
    return {};
  for (const auto& drive : config.drives) {
    struct stat image_stat {};
    if (drive.image && stat(drive.host_path.c_str(), &image_stat) == 0 &&
        image_stat.st_dev == printer_stat.st_dev && image_stat.st_ino == printer_stat.st_ino) {
      return std::string(kMessagePrefix) + "cannot print to " + EscapeControls(path) +
             ": it is the disk image of " + std::string(1, drive.letter) + ":";
    }
  }
  return {};
}

// Whether two host paths name the same file: the same inode, or the same
// path when either does not exist yet.
bool SameHostFile(const std::string& a, const std::string& b) {
  struct stat a_stat {};
  struct stat b_stat {};
  if (stat(a.c_str(), &a_stat) == 0 && stat(b.c_str(), &b_stat) == 0)
    return a_stat.st_dev == b_stat.st_dev && a_stat.st_ino == b_stat.st_ino;
  return a == b;
}

// The files a run writes beside the printout: each with the option it needs,
// none of them a disk image, the printer's file or the other.
std::string CheckRecordFiles(const MachineConfig& config) {
  if (config.manifest_format && config.manifest.empty())
    return std::string(kMessagePrefix) + "--manifest-format needs --manifest FILE";
  if (!config.verify_report.empty() && config.verify.empty())
    return std::string(kMessagePrefix) + "--verify-report needs --verify MANIFEST";
  const std::string printer = PrinterFilePath(config.printer, config.start_directory);
  const std::string catalogue =
      config.catalogue == kDefaultCatalogueName ? std::string() : config.catalogue;
  const std::pair<const char*, const std::string*> written[] = {
      {"manifest", &config.manifest},
      {"verify report", &config.verify_report},
      {"catalogue", &catalogue}};
  for (const auto& [what, path] : written) {
    if (path->empty())
      continue;
    for (const auto& drive : config.drives) {
      if (drive.image && SameHostFile(*path, drive.host_path)) {
        return std::string(kMessagePrefix) + "cannot write the " + what + " to " + *path +
               ": it is the disk image of " + std::string(1, drive.letter) + ":";
      }
    }
    if (!printer.empty() && SameHostFile(*path, printer)) {
      return std::string(kMessagePrefix) + "cannot write the " + what + " to " + *path +
             ": it is the printer's file";
    }
  }
  if (!catalogue.empty() &&
      ((!config.manifest.empty() && SameHostFile(catalogue, config.manifest)) ||
       (!config.verify_report.empty() && SameHostFile(catalogue, config.verify_report)))) {
    return std::string(kMessagePrefix) + "cannot write the catalogue to " + catalogue +
           ": it is the manifest or the verify report";
  }
  if (!config.manifest.empty() && !config.verify_report.empty() &&
      SameHostFile(config.manifest, config.verify_report)) {
    return std::string(kMessagePrefix) + "the manifest and the verify report are both " +
           config.manifest;
  }
  if (!config.verify_report.empty() && SameHostFile(config.verify_report, config.verify)) {
    return std::string(kMessagePrefix) + "cannot write the verify report to " +
           config.verify_report + ": it is the manifest --verify reads";
  }
  return {};
}

// --find searches the catalogue and runs nothing: it takes none of a run's
// drives or files; --find-format needs it.
std::string CheckFind(const CommandLine& line) {
  if (!line.find) {
    return line.find_format_given ? std::string(kMessagePrefix) + "--find-format needs --find"
                                  : std::string();
  }
  const MachineConfig& config = line.config;
  if (!config.arguments.empty() || !line.box_arguments.empty() || !config.drives.empty() ||
      !config.manifest.empty() || !config.verify.empty()) {
    return std::string(kMessagePrefix) +
           "--find searches the catalogue and runs nothing: it takes no PATH, --drive, --box, "
           "--manifest or --verify";
  }
  return {};
}

// The rows the adapter can show; a message when it cannot.
std::string CheckRows(const MachineConfig& config) {
  const bool ok = config.rows == 25 ||
                  (config.rows == 43 &&
                   (config.adapter == VideoAdapter::Ega || config.adapter == VideoAdapter::Vga)) ||
                  (config.rows == 50 && config.adapter == VideoAdapter::Vga);
  if (ok)
    return {};
  return std::string(kMessagePrefix) + "--rows " + std::to_string(config.rows) +
         " is not available with --video " + AdapterName(config.adapter) +
         " (43 rows need ega or vga, 50 rows vga)";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd) {
  CommandLine line;
  line.config.start_directory = cwd;
  bool options_ended = false;
  bool box_goes_on = false;  // the arguments after --box IMAGE are more images
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    const bool is_option = !options_ended && arg.size() >= 2 && arg[0] == '-';
    if (box_goes_on && !is_option && !options_ended) {
      line.box_arguments.emplace_back(arg);
      continue;
    }
    box_goes_on = false;
    if (!is_option) {
      if (!line.config.arguments.empty()) {
        line.error = std::string(kMessagePrefix) + "only one PATH may be given (extra argument \"" +
                     std::string(arg) + "\")";
        return line;
      }
      line.config.arguments.emplace_back(arg);
      continue;
    }

    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const bool inline_value = equals != std::string_view::npos;
    const std::string_view given = inline_value ? arg.substr(equals + 1) : std::string_view();

    const OptionRow* option = FindOption(name);
    if (option == nullptr || option->kind == OptionKind::EndOfOptions) {
      line.error = std::string(kMessagePrefix) + "unrecognized option " + Quoted(name);
      return line;
    }
    std::string_view value = given;
    if (option->kind == OptionKind::Flag && inline_value) {
      line.error = std::string(kMessagePrefix) + "option " + std::string(name) + " takes no value";
      return line;
    }
    if (option->kind == OptionKind::Value && !inline_value) {
      if (i + 1 >= args.size()) {
        line.error = std::string(kMessagePrefix) + "option " + std::string(name) + " needs a value";
        return line;
      }
      value = args[++i];
    }
    if (std::string error = option->parse(line, name, value, cwd); !error.empty()) {
      line.error = std::move(error);
      return line;
    }
    box_goes_on = name == "--box";
  }
  line.error = CheckFind(line);
  if (line.error.empty())
    line.error = MakeBoxDrives(line, cwd);
  if (line.error.empty())
    line.error = CheckDrives(line.config);
  if (line.error.empty())
    line.error = CheckPrinterIsNoImage(line.config);
  if (line.error.empty())
    line.error = CheckRows(line.config);
  if (line.error.empty()) {
    line.error = CheckPrinterFile(line.config);
    // Standard output without --display none is a mistake of the command line.
    line.error_in_data = !line.error.empty() && line.config.printer != "-";
  }
  if (line.error.empty())
    line.error = CheckRecordFiles(line.config);
  return line;
}

std::string UsageText() {
  std::string text =
      "Usage: vorn [OPTIONS] [PATH]\n"
      "Catalogue the directory tree below PATH: list it on a PC text screen and\n"
      "print it on LPT1. PATH is a DOS path (C:\\UTIL) or a host directory on a drive.\n";
  const std::string* heading = nullptr;
  for (const OptionRow& option : OptionTable()) {
    if (heading == nullptr || option.heading != *heading) {
      heading = &option.heading;
      text += "\n";
      if (!heading->empty())
        text += *heading + ":\n";
    }
    for (const OptionHelp& help : option.help)
      AppendOptionHelp(option.names, help, text);
  }
  text +=
      "\n"
      "Options take their value as --opt VALUE or --opt=VALUE.\n"
      "Exit status: 0 at a normal end, 1 when directories were skipped or could not\n"
      "be read (or a box's image or a file on a disk), when --verify found\n"
      "differences, a manifest could not be written or a disk not recorded in the\n"
      "catalogue, 2 for a bad command line, catalogue or a\n"
      "--verify manifest that cannot be used, 3 when a change of directory fails, 160\n"
      "when a printer write fails, 203 when there is not enough memory, 130 after\n"
      "Ctrl+C. With --find: 0 when entries were found, 1 when none, 2 for a bad query\n"
      "or catalogue.\n";
  return text;
}

std::string VersionText() {
  return "vorn (VORN) 5.0\n"
         "A disk catalogue for a PC text screen and LPT1, on a virtual PC of its own.\n";
}

}  // namespace platform
