/*
 * The host command line: options into a MachineConfig, the rest into the
 * program's own arguments. Messages name the bad option or value in one line.
 */
#include "platform/command_line.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>

#include "platform/dos/dos_names.h"
#include "platform/dos/fat_image.h"
#include "platform/dos/host_drive.h"
#include "platform/host_messages.h"
#include "platform/pc/key_script.h"
#include "platform/printer/printer.h"

namespace platform {

namespace {

constexpr std::size_t kMaxLabelChars = 11;
constexpr const char* kLabelForbidden = "*?/\\|.,;:+=<>[]\"";

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

// Reads an unsigned decimal number of digits only; false on anything else or overflow.
bool ParseDecimal(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.size() > 19)
    return false;
  value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9')
      return false;
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    if (value > limit)
      return false;
  }
  return true;
}

bool ParseModelByte(std::string_view text, std::uint8_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 2)
    return false;
  unsigned result = 0;
  for (char ch : text) {
    unsigned digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return false;
    }
    result = result * 16 + digit;
  }
  value = static_cast<std::uint8_t>(result);
  return true;
}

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

// The absolute, canonical form of an existing directory; empty when it is not one.
std::string ExistingDirectory(const std::string& path, const std::string& cwd) {
  const std::string joined = (!path.empty() && path.front() == '/') ? path : cwd + "/" + path;
  char* resolved = realpath(joined.c_str(), nullptr);
  if (resolved == nullptr)
    return {};
  std::string result(resolved);
  std::free(resolved);
  struct stat info {};
  if (stat(result.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return {};
  return result;
}

// An existing regular file's absolute form; empty when it is not one.
std::string ExistingFile(const std::string& path, const std::string& cwd) {
  const std::string joined = (!path.empty() && path.front() == '/') ? path : cwd + "/" + path;
  char* resolved = realpath(joined.c_str(), nullptr);
  if (resolved == nullptr)
    return {};
  std::string result(resolved);
  std::free(resolved);
  struct stat info {};
  if (stat(result.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  return result;
}

// Fills mapping with what path names: a directory (a host drive), a
// regular file (a disk image), or FILE@N (partition N of the disk image
// FILE). A path that exists as it stands is taken whole, "@" and all. An
// empty text, or what is wrong.
std::string ResolveDriveTarget(const std::string& path, const std::string& cwd,
                               DriveMapping& mapping) {
  if (std::string directory = ExistingDirectory(path, cwd); !directory.empty()) {
    mapping.host_path = std::move(directory);
    return {};
  }
  if (std::string file = ExistingFile(path, cwd); !file.empty()) {
    mapping.host_path = std::move(file);
    mapping.image = true;
    return {};
  }
  const std::size_t at = path.rfind('@');
  if (at != std::string::npos && at > 0 && at + 1 < path.size()) {
    const std::string_view number = std::string_view(path).substr(at + 1);
    std::uint64_t partition = 0;
    if (std::string file = ExistingFile(path.substr(0, at), cwd);
        !file.empty() && ParseDecimal(number, 1000, partition)) {
      if (partition < 1 || partition > 4)
        return "partition " + std::string(number) + " is not an MBR partition (1 to 4)";
      mapping.host_path = std::move(file);
      mapping.image = true;
      mapping.partition = static_cast<int>(partition);
      return {};
    }
  }
  return Quoted(path) + " is not an existing directory or disk image file";
}

std::string BadValue(std::string_view option, std::string_view value, std::string_view expected) {
  return std::string(kMessagePrefix) + "invalid value " + Quoted(value) + " for " +
         std::string(option) + " (" + std::string(expected) + ")";
}

// Checks a value and stores it in the result; an empty text, or the message.
using ValueHandler = std::function<std::string(CommandLine&, std::string_view option,
                                               std::string_view value, const std::string& cwd)>;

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

const std::map<std::string_view, ValueHandler>& ValueOptions() {
  static const std::map<std::string_view, ValueHandler> options = {
      {"--drive",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string& cwd) -> std::string {
         char letter = 0;
         std::string path;
         if (!SplitLetter(value, letter, path) || path.empty()) {
           return BadValue(option, value, "X=PATH with a drive letter X");
         }
         DriveMapping mapping{letter, {}};
         if (std::string error = ResolveDriveTarget(path, cwd, mapping); !error.empty()) {
           return std::string(kMessagePrefix) + std::string(option) + " " + Quoted(value) + ": " +
                  error;
         }
         if (mapping.image) {
           std::string reason;
           if (!FatImage::Open(mapping.host_path, mapping.partition, reason)) {
             const std::string file =
                 mapping.partition == 0 ? path : path.substr(0, path.rfind('@'));
             return std::string(kMessagePrefix) + file + ": not a FAT disk image (" + reason + ")";
           }
         }
         line.config.drives.push_back(std::move(mapping));
         return {};
       }},
      {"--label",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         char letter = 0;
         std::string name;
         if (!SplitLetter(value, letter, name) || name.empty()) {
           return BadValue(option, value, "X=NAME with a drive letter X");
         }
         for (const char ch : name) {
           const auto byte = static_cast<unsigned char>(ch);
           if (byte < 0x20 || byte == 0x7F ||
               std::string_view(kLabelForbidden).find(ch) != std::string_view::npos) {
             return BadValue(option, value,
                             "a volume label cannot hold control characters or "
                             "* ? / \\ | . , ; : + = < > [ ] \"");
           }
         }
         std::string label = HostNameToCp437(name);
         if (label.size() > kMaxLabelChars) {
           return BadValue(option, value, "a name of at most 11 characters");
         }
         line.config.labels.push_back({letter, std::move(label)});
         return {};
       }},
      {"--printer",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         if (value.empty() || value == "|")
           return BadValue(option, value, "a file or |COMMAND");
         line.config.printer = std::string(value);
         return {};
       }},
      {"--printer-format",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         const auto format = Choice<PrinterFormat>({{"raw", PrinterFormat::Raw},
                                                    {"pdf", PrinterFormat::Pdf},
                                                    {"text", PrinterFormat::Text}},
                                                   value);
         if (!format)
           return BadValue(option, value, "raw, pdf or text");
         line.config.printer_format = *format;
         return {};
       }},
      {"--paper",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         const auto paper = Choice<Paper>({{"letter", Paper::Letter}, {"a4", Paper::A4}}, value);
         if (!paper)
           return BadValue(option, value, "letter or a4");
         line.config.paper = *paper;
         return {};
       }},
      {"--keys",
       [](CommandLine& line, std::string_view, std::string_view value,
          const std::string&) -> std::string {
         const KeyScript script = ParseKeyScript(value);
         if (!script.error.empty()) {
           return std::string(kMessagePrefix) + script.error;
         }
         line.config.key_script = std::string(value);
         return {};
       }},
      {"--display",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         const auto display = Choice<DisplayKind>(
             {{"terminal", DisplayKind::Terminal}, {"none", DisplayKind::None}}, value);
         if (!display)
           return BadValue(option, value, "terminal or none");
         line.config.display = *display;
         return {};
       }},
      {"--video",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         const auto adapter = Choice<VideoAdapter>({{"mda", VideoAdapter::Mda},
                                                    {"cga", VideoAdapter::Cga},
                                                    {"ega", VideoAdapter::Ega},
                                                    {"vga", VideoAdapter::Vga},
                                                    {"mcga", VideoAdapter::Mcga}},
                                                   value);
         if (!adapter)
           return BadValue(option, value, "mda, cga, ega, vga or mcga");
         line.config.adapter = *adapter;
         return {};
       }},
      {"--rows",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         if (value != "25" && value != "43" && value != "50") {
           return BadValue(option, value, "25, 43 or 50");
         }
         line.config.rows = value == "25" ? 25 : value == "43" ? 43 : 50;
         return {};
       }},
      {"--model-byte",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         std::uint8_t model = 0;
         if (!ParseModelByte(value, model)) {
           return BadValue(option, value, "a hexadecimal byte 00 to FF, such as F9 or 0xF9");
         }
         line.config.model_byte = model;
         return {};
       }},
      {"--cpu",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         if (value.size() != 1 || value[0] < '0' || value[0] > '3') {
           return BadValue(option, value, "0, 1, 2 or 3");
         }
         line.config.processor_class = static_cast<std::uint8_t>(value[0] - '0');
         return {};
       }},
      {"--heap",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         std::uint64_t bytes = 0;
         if (!ParseDecimal(value, kHeapLimitBytes, bytes) || bytes == 0) {
           return BadValue(option, value,
                           "a number of bytes from 1 to " + std::to_string(kHeapLimitBytes));
         }
         line.config.heap_bytes = static_cast<std::uint32_t>(bytes);
         return {};
       }},
      {"--threads",
       [](CommandLine& line, std::string_view option, std::string_view value,
          const std::string&) -> std::string {
         std::uint64_t threads = 0;
         if (!ParseDecimal(value, HostDrive::kMaxThreads, threads) || threads == 0) {
           return BadValue(
               option, value,
               "a number of threads from 1 to " + std::to_string(HostDrive::kMaxThreads));
         }
         line.config.threads = static_cast<int>(threads);
         return {};
       }},
  };
  return options;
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

// A printer file given with --printer must be one that can be written, so a
// missing folder is found before the screen is taken; a pipe's command is
// tried when it runs.
std::string CheckPrinterFile(const MachineConfig& config) {
  const std::string& dest = config.printer;
  if (dest.empty() || dest.front() == '|')
    return {};
  const PrinterFormat format = config.printer_format.value_or(FormatForDestination(dest));
  const std::string problem =
      PrinterFileProblem(PrinterFilePath(dest, config.start_directory), format);
  if (problem.empty())
    return {};
  return std::string(kMessagePrefix) + "cannot print to " + dest + ": " + problem;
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
      return std::string(kMessagePrefix) + "cannot print to " + path +
             ": it is the disk image of " + std::string(1, drive.letter) + ":";
    }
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
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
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

    bool* flag = nullptr;
    if (name == "--zenith")
      flag = &line.config.zenith_rom;
    if (name == "--shadow-buffer")
      flag = &line.config.shadow_buffer;
    if (name == "--help" || name == "-h")
      flag = &line.show_help;
    if (name == "--version" || name == "-V")
      flag = &line.show_version;
    if (flag != nullptr) {
      if (inline_value) {
        line.error =
            std::string(kMessagePrefix) + "option " + std::string(name) + " takes no value";
        return line;
      }
      *flag = true;
      continue;
    }

    const auto& options = ValueOptions();
    const auto handler = options.find(name);
    if (handler == options.end()) {
      line.error = std::string(kMessagePrefix) + "unrecognized option " + Quoted(name);
      return line;
    }
    std::string_view value = given;
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        line.error = std::string(kMessagePrefix) + "option " + std::string(name) + " needs a value";
        return line;
      }
      value = args[++i];
    }
    if (std::string error = handler->second(line, name, value, cwd); !error.empty()) {
      line.error = std::move(error);
      return line;
    }
  }
  line.error = CheckDrives(line.config);
  if (line.error.empty())
    line.error = CheckPrinterIsNoImage(line.config);
  if (line.error.empty())
    line.error = CheckRows(line.config);
  if (line.error.empty())
    line.error = CheckPrinterFile(line.config);
  return line;
}

std::string UsageText() {
  return "Usage: vorn [OPTIONS] [PATH]\n"
         "Catalogue the directory tree below PATH: list it on a PC text screen and\n"
         "print it on LPT1. PATH is a DOS path (C:\\UTIL) or a host directory on a drive.\n"
         "\n"
         "Drives:\n"
         "  --drive X=PATH        drive X: is the host directory PATH (repeatable);\n"
         "                        C: is the current directory unless mapped\n"
         "  --drive X=FILE[@N]    drive X: is the FAT disk image FILE (a floppy or a\n"
         "                        hard disk; @N for its MBR partition N, 1 to 4)\n"
         "  --drive A=FILE ...    a stack of floppy images on A: (or B:): the first is\n"
         "                        in the drive at start-up, the next goes in at each\n"
         "                        yes to \"Run VORN Again?\", after the last none\n"
         "  --label X=NAME        host drive X: has the volume label NAME (at most 11\n"
         "                        characters); an image has its own\n"
         "\n"
         "Devices:\n"
         "  --printer DEST        LPT1 goes to the file DEST, or to |COMMAND (run with\n"
         "                        /bin/sh -c in the current directory); default: LPT1.PRN\n"
         "                        in the current directory. DEST.pdf is rendered as PDF,\n"
         "                        DEST.txt as text, anything else is the raw printer bytes\n"
         "  --printer-format raw|pdf|text\n"
         "                        what LPT1's bytes become, whatever DEST is called:\n"
         "                        the raw bytes, or the printed pages as PDF or text\n"
         "  --paper letter|a4     the sheet the pages are rendered on (default: letter,\n"
         "                        or a4 where the locale's country uses it)\n"
         "  --keys SCRIPT         type SCRIPT before the keyboard: {Enter}, {Esc}, {F1} ...\n"
         "  --display terminal|none\n"
         "                        show the screen on the terminal (default) or nowhere\n"
         "  --threads N           read host directories on N threads, 1 to " +
         std::to_string(HostDrive::kMaxThreads) +
         " (default:\n"
         "                        one per core, at most " +
         std::to_string(HostDrive::kMaxThreads) +
         "); with 1 none is read ahead\n"
         "\n"
         "Machine:\n"
         "  --video mda|cga|ega|vga|mcga\n"
         "                        the display adapter (default: vga)\n"
         "  --rows 25|43|50       text rows: 43 on ega or vga, 50 on vga (default: 25)\n"
         "  --model-byte HEX      the ROM model byte at F000:FFFE, 00 to FF\n"
         "  --zenith              a Zenith ROM signature at F000:800C\n"
         "  --shadow-buffer       a multitasker with a video shadow buffer\n"
         "  --cpu 0|1|2|3         processor class: 8086, 80186, 80286, 80386 (default: 3)\n"
         "  --heap BYTES          heap size in bytes, at most " +
         std::to_string(kHeapLimitBytes) +
         "\n"
         "\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "  --                    end of options\n"
         "\n"
         "Options take their value as --opt VALUE or --opt=VALUE.\n"
         "Exit status: 0 at a normal end, 1 when directories were skipped or could not\n"
         "be read, 2 for a bad command line, 3 when a change of directory fails, 160\n"
         "when a printer write fails, 130 after Ctrl+C.\n";
}

std::string VersionText() {
  return "vorn (VORN) 5.0\n"
         "A disk catalogue for a PC text screen and LPT1, on a virtual PC of its own.\n";
}

}  // namespace platform
