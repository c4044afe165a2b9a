/*
 * The back matter: what it keeps of the record, and its pages. Its rows
 * are at most 117 characters, which the condensed pitch of every printer
 * profile fits on a line; every field is cut to its column.
 */
#include "listing/back_matter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

#include "listing/listing_line.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "listing/passed_over_section.h"
#include "options/options.h"
#include "platform/box_list.h"
#include "platform/content_sums.h"
#include "platform/dos/dos_names.h"
#include "platform/printer/printer.h"

namespace listing {

BackMatterRecord BackMatter;

void BackMatterRecord::EntryRecorded(const platform::EntryRecord& entry) {
  // A deleted entry is in the record only, never on paper.
  if (entry.state == platform::EntryState::Deleted)
    return;
  if (entry.state == platform::EntryState::Damaged) {
    if (damaged.size() <= entry.disk)
      damaged.resize(entry.disk + 1);
    ++damaged[entry.disk];
  }
  if ((entry.entry.Attr & platform::kAttrDirectory) != 0)
    return;
  const ListingLine line = FormatListingLine(entry.entry);
  names.push_back({platform::BoundedString<12>(line.View().substr(0, 12)), entry.disk, entry.page});
  if (!entry.sums)
    return;
  contents_read = true;
  if (entry.sums->bytes == 0)
    return;
  std::string path = entry.directory;
  if (path.empty() || path.back() != '\\')
    path += '\\';
  path += entry.entry.Name.View();
  summed.push_back({entry.sums->bytes, entry.sums->sha256, entry.disk, entry.page, path});
}

void BackMatterRecord::DiskEnded(const platform::DiskRecord& disk) {
  disks.push_back(disk);
}

std::uint32_t BackMatterRecord::DamagedFiles(std::uint32_t disk) const {
  return disk < damaged.size() ? damaged[disk] : 0;
}

namespace {

using platform::PrinterStream;

constexpr std::uint8_t kHeaderLines = 7;
constexpr std::uint8_t kLastRowLine = 78;
constexpr std::size_t kRowChars = 117;
constexpr std::size_t kSectionLineChars = 90;
constexpr std::size_t kRefsPerIndexRow = 9;
constexpr std::size_t kRefWidth = 10;  // after a blank of its own

struct Section {
  std::string_view name;
  std::string_view legend;
  std::string_view headings;
  std::string_view rule;
};

const Section kDisks = {
    "Disks",
    "The disks in box order, each with its identity; Page: where its listing starts",
    "Disk Name                  Label       Serial    Format                  Files       Bytes "
    "       Free Newest    Page",
    "---- --------------------- ----------- --------- ---------------------- ------ ----------- "
    "----------- -------- -----",
};

const Section kIndex = {
    "Index",
    "Every file name in name order, with where it is listed: disk:page (disks numbered as in "
    "Disks)",
    "FileName.Ext   Listed on",
    "--------.---   ---------",
};

const Section kDuplicates = {
    "Duplicates",
    "Files with the same contents (size and SHA-256) in more than one place, largest first; "
    "empty files left out",
    "        Size  Copies  Bytes Twice  SHA-256, then each copy: disk:page and path",
    "------------  ------  -----------  "
    "----------------------------------------------------------------",
};

const Section* current_section = nullptr;

// text cut or filled with blanks to width, on the left when right_aligned.
std::string Column(std::string_view text, std::size_t width, bool right_aligned = false) {
  std::string cell(text.substr(0, width));
  const std::string fill(width - cell.size(), ' ');
  return right_aligned ? fill + cell : cell + fill;
}

// text right-aligned in width, never cut: a longer text widens its row.
std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Number(std::uint64_t value, std::size_t width) {
  return RightAligned(std::to_string(value), width);
}

// A packed date-time's date as the listing shows it: MM-DD-YY.
std::string DateText(std::uint32_t packed) {
  if (packed == 0)
    return {};
  const unsigned date = packed >> 16;
  char text[12];
  std::snprintf(text, sizeof text, "%02u-%02u-%02u", (date >> 5) & 0x0F, date & 0x1F,
                (1980 + (date >> 9)) % 100);
  return text;
}

std::string Reference(std::uint32_t disk, std::uint32_t page) {
  return page == 0 ? std::to_string(disk) : std::to_string(disk) + ":" + std::to_string(page);
}

void PrintSectionHeader(bool continued) {
  PrintPageTitle();
  std::string name(current_section->name);
  if (continued)
    name += " (continued)";
  PrinterStream.Write(std::string(kSectionLineChars - 2 - name.size(), '-'));
  PrinterStream.Write("> ");
  PrinterStream.Write(name);
  PrinterStream.WriteLine();
  PrinterStream.WriteLine();
  for (const std::string_view line :
       {current_section->legend, current_section->headings, current_section->rule}) {
    PrinterStream.Write(line);
    PrinterStream.WriteLine();
  }
  Listing.PrinterLine = kHeaderLines;
  ++Listing.PageNumber;
}

// Starts a new page when rows more rows do not fit on the page in progress.
void RoomFor(std::size_t rows) {
  if (Listing.PrinterLine + rows - 1 > kLastRowLine)
    PrintSectionHeader(true);
}

void Row(std::string text) {
  RoomFor(1);
  text.resize(std::min(text.size(), kRowChars));
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  PrinterStream.Write(text);
  PrinterStream.WriteLine();
  ++Listing.PrinterLine;
}

void BeginSection(const Section& section) {
  current_section = &section;
  PrintSectionHeader(false);
}

void EndSection() {
  PrinterStream.Write(options::Options.CondensedOffCodes.View());
}

// text with every control byte as "_", so nothing printed is taken as a printer code.
std::string Printable(std::string text) {
  for (char& ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F)
      ch = '_';
  }
  return text;
}

// A host text (UTF-8) as printable code page 437.
std::string PrintableHostText(std::string_view text) {
  return Printable(platform::HostNameToCp437(text));
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return PrintableHostText(slash == std::string::npos ? path : path.substr(slash + 1));
}

void PrintDisk(const BackMatterRecord& record, const platform::DiskRecord& disk) {
  const platform::VolumeIdentity& identity = disk.identity;
  const bool image = !identity.image_file.empty();
  const bool damaged = !disk.damage.empty() && disk.problem.empty();
  RoomFor((image ? 3 : 2) + (damaged ? 1 : 0));
  Row(Number(disk.number, 4) + " " + Column(Printable(disk.name), 21) + " " +
      Column(Printable(identity.label), 11) + " " +
      Column(identity.serial ? platform::SerialText(*identity.serial) : "", 9) + " " +
      Column(PrintableHostText(identity.format), 22) + " " + Number(disk.files, 6) + " " +
      Number(disk.bytes, 11) + " " +
      (disk.problem.empty() ? Number(identity.free_bytes, 11) : Column("", 11)) + " " +
      Column(DateText(disk.newest), 8) + " " +
      (disk.first_page == 0 ? std::string() : Number(disk.first_page, 5)));

  std::string details;
  const auto add = [&](const std::string& part) {
    if (!part.empty())
      details += (details.empty() ? "" : "  ") + part;
  };
  if (!disk.problem.empty()) {
    add("NOT CATALOGUED: " + PrintableHostText(disk.problem));
  } else {
    add(PrintableHostText(identity.file_system) +
        (identity.oem_name.empty() ? "" : ' ' + Printable(identity.oem_name)));
    if (identity.total_bytes != 0)
      add(std::to_string(identity.total_bytes) + " bytes in all");
    add(std::to_string(disk.directories) + (disk.directories == 1 ? " directory" : " directories"));
    if (disk.oldest != 0)
      add("oldest " + DateText(disk.oldest));
    if (const std::uint32_t damaged = record.DamagedFiles(disk.number); damaged != 0)
      add(std::to_string(damaged) + (damaged == 1 ? " file damaged" : " files damaged"));
  }
  Row("     " + details);
  if (damaged)
    Row("     DAMAGED: " + PrintableHostText(disk.damage));
  if (image) {
    Row("     " +
        (disk.image_sha256.empty() ? std::string() : "sha256 " + disk.image_sha256 + "  ") +
        std::to_string(identity.image_bytes) + " bytes  " +
        (disk.image_name.empty() ? FileName(identity.image_file)
                                 : PrintableHostText(disk.image_name)));
  }
}

void PrintDisks(const BackMatterRecord& record) {
  BeginSection(kDisks);
  for (const platform::DiskRecord& disk : record.disks)
    PrintDisk(record, disk);
  EndSection();
}

void PrintIndex(const BackMatterRecord& record) {
  std::vector<BackMatterRecord::IndexedName> names = record.names;
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    if (a.name != b.name)
      return a.name < b.name;
    return a.disk != b.disk ? a.disk < b.disk : a.page < b.page;
  });
  BeginSection(kIndex);
  for (std::size_t first = 0; first < names.size();) {
    std::size_t end = first;
    std::vector<std::string> refs;
    for (; end < names.size() && names[end].name == names[first].name; ++end) {
      const bool repeated = end > first && names[end].disk == names[end - 1].disk &&
                            names[end].page == names[end - 1].page;
      if (!repeated)
        refs.push_back(Reference(names[end].disk, names[end].page));
    }
    for (std::size_t ref = 0; ref < refs.size(); ref += kRefsPerIndexRow) {
      // A continued row on a new page names the file again.
      const bool page_starts =
          Listing.PrinterLine > kLastRowLine || Listing.PrinterLine == kHeaderLines;
      std::string row = ref == 0 || page_starts ? names[first].name.Str() : std::string(12, ' ');
      for (std::size_t i = ref; i < std::min(refs.size(), ref + kRefsPerIndexRow); ++i) {
        row += ' ';
        row += RightAligned(refs[i], kRefWidth);
      }
      Row(row);
    }
    first = end;
  }
  if (names.empty())
    Row("No files were listed.");
  EndSection();
}

void PrintDuplicates(const BackMatterRecord& record) {
  std::vector<BackMatterRecord::SummedFile> files = record.summed;
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    if (a.bytes != b.bytes)
      return a.bytes > b.bytes;
    if (a.sha256 != b.sha256)
      return a.sha256 < b.sha256;
    return a.disk != b.disk ? a.disk < b.disk : a.path < b.path;
  });
  BeginSection(kDuplicates);
  std::uint64_t groups = 0;
  std::uint64_t copies = 0;
  std::uint64_t twice = 0;
  for (std::size_t first = 0; first < files.size();) {
    std::size_t end = first + 1;
    while (end < files.size() && files[end].bytes == files[first].bytes &&
           files[end].sha256 == files[first].sha256)
      ++end;
    const std::size_t count = end - first;
    if (count > 1) {
      ++groups;
      copies += count;
      twice += files[first].bytes * (count - 1);
      RoomFor(2);
      Row(Number(files[first].bytes, 12) + "  " + Number(count, 6) + "  " +
          Number(files[first].bytes * (count - 1), 11) + "  " +
          platform::HexText(files[first].sha256));
      for (std::size_t i = first; i < end; ++i)
        Row(std::string(12, ' ') +
            RightAligned(Reference(files[i].disk, files[i].page), kRefWidth) + "  " +
            files[i].path);
    }
    first = end;
  }
  if (!record.contents_read) {
    Row("No file contents were read: the files of a host directory are read with --hash.");
  } else if (groups == 0) {
    Row("No two files have the same contents.");
  } else {
    Row("");
    Row(std::to_string(groups) + (groups == 1 ? " file" : " files") + " in " +
        std::to_string(copies) + " places; " + std::to_string(twice) + " bytes taken twice.");
  }
  EndSection();
}

}  // namespace

void PrintBackMatter(const BackMatterRecord& record) {
  PrintDisks(record);
  PrintIndex(record);
  PrintDuplicates(record);
  if (const auto rows = PassedOverRows(platform::BoxPassedOver(), kRowChars); !rows.empty()) {
    static const Section kPassedOver = {kPassedOverHeading.name, kPassedOverHeading.legend,
                                        kPassedOverHeading.headings, kPassedOverHeading.rule};
    BeginSection(kPassedOver);
    for (const std::string& row : rows)
      Row(row);
    EndSection();
  }
}

}  // namespace listing
