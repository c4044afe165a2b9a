/*
 * The back matter: what it keeps of the record, and its pages. Its rows
 * are at most 129 characters, the narrowest condensed line of the printer
 * profiles (a LaserJet's 16.67 cpi across A4's 7.77-inch logical page);
 * a short field is cut to its column, a name or path is never cut but goes
 * on in further rows.
 */
#include "listing/back_matter.h"

#include <algorithm>
#include <string_view>

#include "listing/disk_sets.h"
#include "listing/listing_line.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "listing/passed_over_section.h"
#include "options/options.h"
#include "platform/dos/dos_names.h"
#include "platform/text/date_text.h"
#include "platform/host/box_list.h"
#include "platform/printer/printer.h"
#include "platform/text/content_sums.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8_text.h"

namespace listing {

// The record the run fills through EntryRecorded and DiskEnded; the printing functions take a
// record as a parameter and do not touch this one.
BackMatterRecord BackMatter;

namespace {

// text with every control byte as "_", so nothing printed is taken as a printer code.
std::string Printable(std::string text) {
  for (char& ch : text) {
    // Where char is signed, code page 437 characters from 0x80 up would be negative and pass for
    // control bytes; the cast keeps them as they are.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F)
      ch = '_';
  }
  return text;
}

// A host text (UTF-8) as printable code page 437.
std::string PrintableHostText(std::string_view text) {
  // The conversion comes first, so the check for control bytes sees the bytes that go to the
  // printer.
  return Printable(platform::HostNameToCp437(text));
}

// An archive member's name or path as printable code page 437: UTF-8
// where it is that, code page 437 as stored otherwise.
std::string PrintableMemberText(std::string_view text) {
  return platform::IsUtf8(text) ? PrintableHostText(text) : Printable(std::string(text));
}

char Upper(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

bool SameButCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

}  // namespace

void BackMatterRecord::DiskBegun(const platform::DiskRecord& disk) {
  begun_problem = disk.problem;
}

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
  if (const std::string& long_name = entry.details.long_name;
      !long_name.empty() && !SameButCase(long_name, entry.entry.Name.View())) {
    long_names.push_back({PrintableHostText(long_name),
                          platform::BoundedString<12>(entry.entry.Name.View()), entry.disk,
                          entry.page});
  }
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

BackMatterRecord::ListedArchive& BackMatterRecord::ArchiveOf(const platform::EntryRecord& archive,
                                                             const std::string& path,
                                                             const std::string& format) {
  for (auto open = open_archives.rbegin(); open != open_archives.rend(); ++open) {
    ListedArchive& listed = archives[*open];
    if (listed.disk == archive.disk && listed.path == path)
      return listed;
  }
  open_archives.push_back(archives.size());
  ListedArchive& listed = archives.emplace_back();
  listed.disk = archive.disk;
  listed.page = archive.page;
  listed.path = path;
  listed.format = format;
  return listed;
}

void BackMatterRecord::MemberRecorded(const platform::EntryRecord& archive,
                                      const platform::MemberRecord& member) {
  const std::string path = PrintableMemberText(member.archive);
  ListedArchive& listed = ArchiveOf(archive, path, member.format);
  const std::string name = PrintableMemberText(member.name);
  listed.members.push_back(
      {name, member.bytes, member.dos_date_time, PrintableHostText(member.method), member.state});
  if (member.state == platform::EntryState::Damaged) {
    if (damaged.size() <= archive.disk)
      damaged.resize(archive.disk + 1);
    ++damaged[archive.disk];
  }
  if (member.directory)
    return;
  const std::size_t step = name.find_last_of("/\\");
  indexed_members.push_back(
      {step == std::string::npos ? name : name.substr(step + 1), path, archive.disk, archive.page});
  if (!member.sums || member.sums->bytes == 0)
    return;
  summed.push_back(
      {member.sums->bytes, member.sums->sha256, archive.disk, archive.page, path + ">" + name});
}

void BackMatterRecord::ArchiveEnded(const platform::EntryRecord& archive,
                                    const platform::ArchiveRecord& listing) {
  ListedArchive& listed = ArchiveOf(archive, PrintableMemberText(listing.path), listing.format);
  listed.reason = PrintableHostText(listing.reason);
  const auto at = std::find_if(open_archives.begin(), open_archives.end(),
                               [&](std::size_t index) { return &archives[index] == &listed; });
  open_archives.erase(at, open_archives.end());
}

void BackMatterRecord::DiskEnded(const platform::DiskRecord& disk) {
  disks.push_back(disk);
}

// A disk number past the end of the vector had no damaged entry, so it gives 0.
std::uint32_t BackMatterRecord::DamagedFiles(std::uint32_t disk) const {
  return disk < damaged.size() ? damaged[disk] : 0;
}

namespace {

using platform::PrinterStream;

constexpr std::uint8_t kHeaderLines = 7;
constexpr std::uint8_t kLastRowLine = 78;
constexpr std::size_t kRowsPerPage = kLastRowLine - kHeaderLines + 1;
constexpr std::size_t kRowChars = 129;
constexpr std::size_t kSectionLineChars = 90;
constexpr std::size_t kIndent = 5;  // of a disk's further rows
// The Index's columns: the 8.3 name, a blank, its places; further rows of
// an entry under its places, those of a long name 2 in.
constexpr std::size_t kIndexColumnChars = 41;
constexpr std::size_t kIndexGapChars = 2;
constexpr std::size_t kIndexColumns =
    (kRowChars + kIndexGapChars) / (kIndexColumnChars + kIndexGapChars);
constexpr std::size_t kIndexPlacesAt = 13;
constexpr std::size_t kLongNameIndent = 2;
constexpr std::size_t kCopiesAt = 14;  // a duplicate's copies, under its counts

struct Section {
  std::string name;
  std::string legend;
  std::string headings;
  std::string rule;
};

// text repeated times, joined by gap blanks, each but the last filled to width.
std::string Across(std::string_view text, std::size_t times, std::size_t width, std::size_t gap) {
  std::string row;
  for (std::size_t i = 0; i < times; ++i) {
    if (i > 0)
      row += std::string(width - text.size() + gap, ' ');
    row += text;
  }
  return row;
}

const Section kDisks = {
    "Disks",
    "The disks in box order, each with its identity; Page: where its listing starts",
    "Disk Name                  Label       Serial    Format                  Files       Bytes "
    "       Free Newest      Page",
    "---- --------------------- ----------- --------- ---------------------- ------ ----------- "
    "----------- ---------- -----",
};

const Section kSets = {
    "Sets",
    "The sets of disks the image names number \"Disk N of M\": the disks present (N=disk, as in "
    "Disks) and the numbers missing",
    "  Of  Set, then its disks present and missing",
    "----  ---------------------------------------",
};

const Section kIndex = {
    "Index",
    "Every file name in name order, a long name with its 8.3 name after \"=\", and where it is "
    "listed: disk:page (as in Disks)",
    Across("FileName.Ext Listed on", kIndexColumns, kIndexColumnChars, kIndexGapChars),
    Across("--------.--- ---------", kIndexColumns, kIndexColumnChars, kIndexGapChars),
};

const Section kDuplicates = {
    "Duplicates",
    "Files with the same contents (size and SHA-256) in more than one place, largest first; "
    "empty files left out",
    "        Size  Copies  Bytes in Extra Copies  SHA-256, then each copy: disk:page and path",
    "------------  ------  ---------------------  "
    "----------------------------------------------------------------",
};

// The section in progress, kept so that RoomFor can repeat its header on a new page. BeginSection
// must set it before the first Row, since the header reads through it.
const Section* current_section = nullptr;

// text cut or filled with blanks to width, on the left when right_aligned.
std::string Column(std::string_view text, std::size_t width, bool right_aligned = false) {
  // Cutting first keeps the size within width, so the unsigned subtraction for the fill cannot
  // wrap.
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

// A packed date-time's date with its four-digit year: 1991-03-07.
std::string DateText(std::uint32_t packed) {
  return packed == 0 ? std::string() : platform::IsoDate(platform::DosDateTimeParts(packed));
}

// Gives disk:page, as "3:12", or the disk number alone when page is 0, which means there is no
// page to point to.
std::string Reference(std::uint32_t disk, std::uint32_t page) {
  return page == 0 ? std::to_string(disk) : std::to_string(disk) + ":" + std::to_string(page);
}

// Where a word too long for a row of its own is broken: after the last
// "/", "\" or blank that leaves at least half the room used, else at room.
std::size_t BreakAt(std::string_view word, std::size_t room) {
  for (std::size_t at = room; at > room / 2; --at) {
    const char ch = word[at - 1];
    if (ch == '/' || ch == '\\' || ch == ' ')
      return at;
  }
  return room;
}

// Rows of at most width: first, then the words after it, each on the row
// in progress where it fits (after separator when the row holds more than
// blanks), else on a further row after indent blanks (there broken where it
// fits no row).
std::vector<std::string> Flow(std::string first, const std::vector<std::string>& words,
                              std::size_t indent, std::string_view separator,
                              std::size_t width = kRowChars) {
  std::vector<std::string> rows;
  std::string row = std::move(first);
  bool row_has_word = row.find_first_not_of(' ') != std::string::npos;
  for (std::string_view word : words) {
    while (!word.empty()) {
      const std::size_t needed = (row_has_word ? separator.size() : 0) + word.size();
      if (row.size() + needed <= width) {
        if (row_has_word)
          row += separator;
        row += word;
        row_has_word = true;
        break;
      }
      if (!row_has_word && row.size() < width) {
        const std::size_t take = BreakAt(word, width - row.size());
        row += word.substr(0, take);
        word.remove_prefix(take);
        row_has_word = true;
        continue;
      }
      rows.push_back(std::move(row));
      row = std::string(indent, ' ');
      row_has_word = false;
    }
  }
  rows.push_back(std::move(row));
  return rows;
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
  for (const std::string* line :
       {&current_section->legend, &current_section->headings, &current_section->rule}) {
    PrinterStream.Write(*line);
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

// Every row of the sections goes through here, so the page break, the cut to the paper's width and
// the line count stay in step. An empty text still takes a line.
void Row(std::string text) {
  RoomFor(1);
  // The minimum matters because resize would otherwise lengthen a short text with null characters.
  // Trailing blanks are removed after the cut, so blanks that the cut leaves at the end go too.
  text.resize(std::min(text.size(), kRowChars));
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  PrinterStream.Write(text);
  PrinterStream.WriteLine();
  ++Listing.PrinterLine;
}

// The rows of one entry, on one page where they fit one.
void Rows(const std::vector<std::string>& rows) {
  RoomFor(std::min(rows.size(), kRowsPerPage));
  for (const std::string& row : rows)
    Row(row);
}

void BeginSection(const Section& section) {
  current_section = &section;
  PrintSectionHeader(false);
}

// Begins a section on the page in progress, after a blank line, when its
// header (all but the page title) and first_rows rows fit there; else on a
// page of its own.
void BeginSectionOnPage(const Section& section, std::size_t first_rows) {
  constexpr std::size_t kHeaderRowsOnPage = 6;
  if (Listing.PrinterLine + kHeaderRowsOnPage + first_rows - 1 > kLastRowLine) {
    BeginSection(section);
    return;
  }
  current_section = &section;
  Row("");
  Row(std::string(kSectionLineChars - 2 - section.name.size(), '-') + "> " + section.name);
  Row("");
  for (const std::string* line : {&section.legend, &section.headings, &section.rule})
    Row(*line);
}

void EndSection() {
  // Written directly and not through Row, so the codes take no line in the count and cannot start
  // a new page.
  PrinterStream.Write(options::Options.CondensedOffCodes.View());
}

// The number of the first disk before disk whose image has the same
// SHA-256; 0 when none has.
std::uint32_t SameAs(const BackMatterRecord& record, const platform::DiskRecord& disk) {
  if (disk.image_sha256.empty())
    return 0;
  for (const platform::DiskRecord& earlier : record.disks) {
    if (earlier.number >= disk.number)
      break;
    if (earlier.image_sha256 == disk.image_sha256)
      return earlier.number;
  }
  return 0;
}

void PrintDisk(const BackMatterRecord& record, const platform::DiskRecord& disk) {
  const platform::VolumeIdentity& identity = disk.identity;
  std::vector<std::string> rows;
  rows.push_back(Number(disk.number, 4) + " " + Column(Printable(disk.name), 21) + " " +
                 Column(Printable(identity.label), 11) + " " +
                 Column(identity.serial ? platform::SerialText(*identity.serial) : "", 9) + " " +
                 Column(PrintableHostText(identity.format), 22) + " " + Number(disk.files, 6) +
                 " " + Number(disk.bytes, 11) + " " +
                 (disk.problem.empty() ? Number(identity.free_bytes, 11) : Column("", 11)) + " " +
                 Column(DateText(disk.newest), 10) + " " +
                 (disk.first_page == 0 ? std::string() : Number(disk.first_page, 5)));

  std::vector<std::string> details;
  const auto add = [&](const std::string& part) {
    if (!part.empty())
      details.push_back(part);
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
    if (!disk.damage.empty())
      add("DAMAGED: " + PrintableHostText(disk.damage));
  }
  if (const std::uint32_t same = SameAs(record, disk); same != 0)
    add("same as " + std::to_string(same));
  for (std::string& row : Flow(std::string(kIndent, ' '), details, kIndent, "  "))
    rows.push_back(std::move(row));

  if (!identity.image_file.empty()) {
    std::string row =
        std::string(kIndent, ' ') +
        (disk.image_sha256.empty() ? std::string() : "sha256 " + disk.image_sha256 + "  ") +
        std::to_string(identity.image_bytes) + " bytes";
    for (std::string& image_row :
         Flow(std::move(row), {PrintableHostText(platform::RecordImageName(disk))}, kIndent, "  "))
      rows.push_back(std::move(image_row));
  }
  Rows(rows);
}

void PrintDisks(const BackMatterRecord& record) {
  BeginSection(kDisks);
  for (const platform::DiskRecord& disk : record.disks)
    PrintDisk(record, disk);
}

// The name a disk's set is found in (UTF-8): its image as given without
// the extension, or the disk's own name when it is no image.
std::string SetName(const platform::DiskRecord& disk) {
  std::string name = platform::RecordImageName(disk);
  if (name.empty())
    return platform::Cp437ToUtf8(disk.name);
  const std::size_t base = name.find_last_of("/:");
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && (base == std::string::npos || dot > base + 1))
    name.resize(dot);
  return name;
}

// The Sets follow the Disks on their page where there is room.
void PrintSets(const BackMatterRecord& record) {
  std::vector<NamedDisk> named;
  for (const platform::DiskRecord& disk : record.disks)
    named.push_back({disk.number, SetName(disk)});
  const std::vector<DiskSet> sets = FindDiskSets(named);
  if (sets.empty())
    return;
  BeginSectionOnPage(kSets, 2);
  constexpr std::size_t kTitleAt = 6;
  for (const DiskSet& set : sets) {
    std::vector<std::string> rows =
        Flow(Number(set.of, 4) + "  ", {PrintableHostText(set.title)}, kTitleAt, "");
    std::vector<std::string> disks;
    for (const DiskSet::Member& member : set.present)
      disks.push_back(std::to_string(member.number) + "=" + std::to_string(member.disk));
    if (set.missing.empty()) {
      disks.push_back("complete");
    } else {
      std::string missing = "missing:";
      for (std::size_t i = 0; i < set.missing.size(); ++i)
        missing += (i == 0 ? " " : ", ") + std::to_string(set.missing[i]);
      disks.push_back(std::move(missing));
    }
    for (std::string& row : Flow(std::string(kTitleAt, ' '), disks, kTitleAt, "  "))
      rows.push_back(std::move(row));
    Rows(rows);
  }
}

// One entry of the Index: its rows in a column.
struct IndexEntry {
  std::vector<std::string> rows;
};

std::vector<std::string> ShortNameRows(std::string_view name,
                                       const std::vector<std::string>& places) {
  return Flow(std::string(name), places, kIndexPlacesAt, " ", kIndexColumnChars);
}

// A long name's rows: the name (broken where it fits no row, further rows
// 2 in), then its 8.3 name and places as words.
std::vector<std::string> LongNameRows(const std::string& name, std::string_view short_name,
                                      const std::vector<std::string>& places) {
  std::vector<std::string> rows = Flow("", {name}, kLongNameIndent, "", kIndexColumnChars);
  std::vector<std::string> words;
  words.push_back("= " + std::string(short_name));
  words.insert(words.end(), places.begin(), places.end());
  std::vector<std::string> rest =
      Flow(std::move(rows.back()), words, kIndexPlacesAt, " ", kIndexColumnChars);
  rows.pop_back();
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// A member's rows: its name as a long name's, then its archive and places as words.
std::vector<std::string> MemberRows(const std::string& name, const std::string& archive,
                                    const std::vector<std::string>& places) {
  std::vector<std::string> rows = Flow("", {name}, kLongNameIndent, "", kIndexColumnChars);
  std::vector<std::string> words;
  words.push_back("in " + archive);
  words.insert(words.end(), places.begin(), places.end());
  std::vector<std::string> rest =
      Flow(std::move(rows.back()), words, kIndexPlacesAt, " ", kIndexColumnChars);
  rows.pop_back();
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// The Index's entries in name order: the 8.3 names as the name sort keys
// them ("README  .TXT"), the long names and archives' members in capitals,
// an 8.3 name before a long name of the same key, and that before a member.
std::vector<IndexEntry> IndexEntries(const BackMatterRecord& record) {
  using IndexedName = BackMatterRecord::IndexedName;
  using LongName = BackMatterRecord::LongName;
  using IndexedMember = BackMatterRecord::IndexedMember;
  struct Key {
    std::string key;
    const IndexedName* short_name = nullptr;
    const LongName* long_name = nullptr;
    const IndexedMember* member = nullptr;
    std::uint32_t disk = 0;
    std::uint32_t page = 0;
    // 0 for an 8.3 name, 1 a long name, 2 a member.
    int Kind() const { return member != nullptr ? 2 : long_name != nullptr ? 1 : 0; }
  };
  std::vector<Key> keys;
  keys.reserve(record.names.size() + record.long_names.size() + record.indexed_members.size());
  for (const IndexedName& name : record.names)
    keys.push_back({name.name.Str(), &name, nullptr, nullptr, name.disk, name.page});
  for (const LongName& name : record.long_names) {
    std::string key = name.name;
    std::transform(key.begin(), key.end(), key.begin(), Upper);
    keys.push_back({std::move(key), nullptr, &name, nullptr, name.disk, name.page});
  }
  for (const IndexedMember& member : record.indexed_members) {
    std::string key = member.name;
    std::transform(key.begin(), key.end(), key.begin(), Upper);
    keys.push_back({std::move(key), nullptr, nullptr, &member, member.disk, member.page});
  }
  // Entries of one name are together: a long name's by its text and its
  // 8.3 name, a member's by its name and archive.
  const auto same_entry = [](const Key& a, const Key& b) {
    if (a.key != b.key || a.Kind() != b.Kind())
      return false;
    if (a.member != nullptr)
      return a.member->name == b.member->name && a.member->archive == b.member->archive;
    return a.long_name == nullptr || (a.long_name->name == b.long_name->name &&
                                      a.long_name->short_name == b.long_name->short_name);
  };
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.key != b.key)
      return a.key < b.key;
    if (a.Kind() != b.Kind())
      return a.Kind() < b.Kind();
    if (a.long_name != nullptr && a.long_name->name != b.long_name->name)
      return a.long_name->name < b.long_name->name;
    if (a.long_name != nullptr && a.long_name->short_name != b.long_name->short_name)
      return a.long_name->short_name < b.long_name->short_name;
    if (a.member != nullptr && a.member->name != b.member->name)
      return a.member->name < b.member->name;
    if (a.member != nullptr && a.member->archive != b.member->archive)
      return a.member->archive < b.member->archive;
    return a.disk != b.disk ? a.disk < b.disk : a.page < b.page;
  });
  std::vector<IndexEntry> entries;
  for (std::size_t first = 0; first < keys.size();) {
    std::size_t end = first + 1;
    while (end < keys.size() && same_entry(keys[first], keys[end]))
      ++end;
    std::vector<std::string> places;
    for (std::size_t i = first; i < end; ++i) {
      if (i > first && keys[i].disk == keys[i - 1].disk && keys[i].page == keys[i - 1].page)
        continue;
      places.push_back(Reference(keys[i].disk, keys[i].page));
    }
    const Key& key = keys[first];
    if (key.member != nullptr)
      entries.push_back({MemberRows(key.member->name, key.member->archive, places)});
    else if (key.long_name == nullptr)
      entries.push_back({ShortNameRows(key.short_name->name.View(), places)});
    else
      entries.push_back(
          {LongNameRows(key.long_name->name, key.long_name->short_name.View(), places)});
    first = end;
  }
  return entries;
}

// Where the Index's entries stand: the entry and its row next to be placed.
struct IndexPlace {
  std::size_t entry = 0;
  std::size_t row = 0;
};

// The Index's page as filled: where the next starts, and whether an entry
// was split between columns.
struct IndexPage {
  IndexPlace next;
  bool split = false;
};

// Row row of entry at the foot of column, naming the entry again where its
// places go on at the top of a column.
void PlaceRow(const std::vector<std::string>& entry, std::size_t row,
              std::vector<std::string>& column) {
  std::string text = entry[row];
  if (column.empty() && row > 0 && text.find_first_not_of(' ') == kIndexPlacesAt)
    text.replace(0, kIndexPlacesAt - 1, entry.front().substr(0, kIndexPlacesAt - 1));
  column.push_back(std::move(text));
}

// Fills columns of rows lines from at, down then across, each entry whole
// in one column where it fits one (a longer one goes on at the top of the
// next).
IndexPage FillIndexPage(const std::vector<IndexEntry>& entries, IndexPlace at, std::size_t rows,
                        std::vector<std::vector<std::string>>& columns) {
  IndexPage page;
  columns.assign(kIndexColumns, {});
  for (std::size_t column = 0; column < kIndexColumns && at.entry < entries.size();) {
    const std::vector<std::string>& entry = entries[at.entry].rows;
    std::vector<std::string>& out = columns[column];
    const std::size_t needed = entry.size() - at.row;
    if (needed <= rows - out.size()) {
      for (; at.row < entry.size(); ++at.row)
        PlaceRow(entry, at.row, out);
      at = {at.entry + 1, 0};
      continue;
    }
    if (needed > rows || out.empty()) {
      page.split = true;
      for (; out.size() < rows; ++at.row)
        PlaceRow(entry, at.row, out);
    }
    ++column;
  }
  page.next = at;
  return page;
}

void PrintIndex(const BackMatterRecord& record) {
  const std::vector<IndexEntry> entries = IndexEntries(record);
  BeginSection(kIndex);
  if (entries.empty())
    Row("No files were listed.");
  std::vector<std::vector<std::string>> columns;
  for (IndexPlace at; at.entry < entries.size();) {
    if (at.entry != 0 || at.row != 0)
      PrintSectionHeader(true);
    // The last page's columns as even as its entries let them be, as the listing's are.
    std::size_t rows_left = 0;
    for (std::size_t i = at.entry; i < entries.size() && rows_left <= kRowsPerPage * kIndexColumns;
         ++i)
      rows_left += entries[i].rows.size() - (i == at.entry ? at.row : 0);
    IndexPlace next;
    for (std::size_t rows = std::min(kRowsPerPage, (rows_left + kIndexColumns - 1) / kIndexColumns);
         rows <= kRowsPerPage; ++rows) {
      const IndexPage page = FillIndexPage(entries, at, rows, columns);
      next = page.next;
      if (next.entry == entries.size() && !page.split)
        break;
    }
    std::size_t page_rows = 0;
    for (const std::vector<std::string>& column : columns)
      page_rows = std::max(page_rows, column.size());
    for (std::size_t row = 0; row < page_rows; ++row) {
      std::string text;
      for (std::size_t column = 0; column < kIndexColumns; ++column) {
        if (row >= columns[column].size())
          continue;
        text.resize(column * (kIndexColumnChars + kIndexGapChars), ' ');
        text += columns[column][row];
      }
      Row(text);
    }
    at = next;
  }
}

// A duplicate's copies, as many on a row as fit.
std::vector<std::string> CopyRows(const std::vector<BackMatterRecord::SummedFile>& files,
                                  std::size_t first, std::size_t end) {
  std::vector<std::string> copies;
  for (std::size_t i = first; i < end; ++i)
    copies.push_back(Reference(files[i].disk, files[i].page) + " " + files[i].path);
  return Flow(std::string(kCopiesAt, ' '), copies, kCopiesAt, "   ");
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
  std::uint64_t extra = 0;
  for (std::size_t first = 0; first < files.size();) {
    std::size_t end = first + 1;
    while (end < files.size() && files[end].bytes == files[first].bytes &&
           files[end].sha256 == files[first].sha256)
      ++end;
    const std::size_t count = end - first;
    if (count > 1) {
      ++groups;
      copies += count;
      extra += files[first].bytes * (count - 1);
      std::vector<std::string> rows = {Number(files[first].bytes, 12) + "  " + Number(count, 6) +
                                       "  " + Number(files[first].bytes * (count - 1), 21) + "  " +
                                       platform::HexText(files[first].sha256)};
      for (std::string& row : CopyRows(files, first, end))
        rows.push_back(std::move(row));
      Rows(rows);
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
        std::to_string(copies) + " places; the extra copies take " + std::to_string(extra) +
        " bytes.");
  }
}

// The Archives' member cells: the name, its size, date and method; two
// across where every name of the archive fits its column.
constexpr std::size_t kMemberNameChars = 28;
constexpr std::size_t kMemberCellChars = kMemberNameChars + 1 + 10 + 1 + 10 + 1 + 12;
constexpr std::size_t kMemberGapChars = 3;
constexpr std::size_t kMemberColumns =
    (kRowChars + kMemberGapChars) / (kMemberCellChars + kMemberGapChars);
constexpr std::size_t kMemberAt = 2;  // members under their archive's row

const Section kArchives = {
    "Archives",
    "Each archive's members under its place (disk:page, its path; \">\" before an archive inside "
    "one); method * not decoded, DAMAGED its data is",
    "  " + Across("Name                               Size Date       Method", kMemberColumns,
                  kMemberCellChars, kMemberGapChars),
    "  " + Across("---------------------------- ---------- ---------- ------------",
                  kMemberColumns, kMemberCellChars, kMemberGapChars),
};

std::string MethodCell(const BackMatterRecord::ListedArchive::Member& member) {
  if (member.state == platform::EntryState::Damaged)
    return "DAMAGED";
  if (member.state == platform::EntryState::NotDecoded)
    return member.method + "*";
  return member.method;
}

// A member's cell with its name in name_chars (a longer name is never cut:
// it has rows of its own before the cell).
std::vector<std::string> MemberCell(const BackMatterRecord::ListedArchive::Member& member,
                                    std::size_t name_chars) {
  std::vector<std::string> rows;
  std::string_view name = member.name;
  while (name.size() > name_chars) {
    const std::size_t take = BreakAt(name, name_chars);
    rows.emplace_back(name.substr(0, take));
    name.remove_prefix(take);
  }
  rows.push_back(Column(name, name_chars) + " " + Number(member.bytes, 10) + " " +
                 Column(DateText(member.dos_date_time), 10) + " " +
                 Column(MethodCell(member), 12));
  return rows;
}

void PrintArchive(const BackMatterRecord::ListedArchive& archive) {
  std::vector<std::string> head = Flow(
      Reference(archive.disk, archive.page),
      {archive.path, archive.format + ", " + std::to_string(archive.members.size()) +
                         (archive.members.size() == 1 ? " member" : " members")},
      kIndent, "  ");
  if (!archive.reason.empty()) {
    for (std::string& row : Flow(std::string(kIndent, ' '),
                                 {"the listing ends early: " + archive.reason}, kIndent, " "))
      head.push_back(std::move(row));
  }
  const bool across = std::all_of(archive.members.begin(), archive.members.end(),
                                  [](const auto& member) {
                                    return member.name.size() <= kMemberNameChars;
                                  });
  std::vector<std::string> rows;
  if (across) {
    // Down, then across, as the Index's columns.
    const std::size_t count = archive.members.size();
    const std::size_t per_column = (count + kMemberColumns - 1) / kMemberColumns;
    for (std::size_t row = 0; row < per_column; ++row) {
      std::string text(kMemberAt, ' ');
      for (std::size_t column = 0; column < kMemberColumns; ++column) {
        const std::size_t index = column * per_column + row;
        if (index >= count)
          break;
        text.resize(kMemberAt + column * (kMemberCellChars + kMemberGapChars), ' ');
        text += MemberCell(archive.members[index], kMemberNameChars).front();
      }
      rows.push_back(std::move(text));
    }
  } else {
    const std::size_t name_chars = kRowChars - kMemberAt - (kMemberCellChars - kMemberNameChars);
    for (const auto& member : archive.members) {
      for (std::string& row : MemberCell(member, name_chars))
        rows.push_back(std::string(kMemberAt, ' ') + row);
    }
  }
  // The head and the first members on one page; the rest as they fit.
  std::vector<std::string> first = head;
  std::size_t taken = 0;
  while (taken < rows.size() && first.size() < head.size() + 3)
    first.push_back(rows[taken++]);
  Rows(first);
  for (; taken < rows.size(); ++taken)
    Row(rows[taken]);
}

void PrintArchives(const BackMatterRecord& record) {
  BeginSection(kArchives);
  for (const BackMatterRecord::ListedArchive& archive : record.archives)
    PrintArchive(archive);
}

}  // namespace

void PrintBackMatter(const BackMatterRecord& record) {
  // The sections in the order printed, each ended at the normal pitch; the
  // last page is left in progress.
  PrintDisks(record);
  PrintSets(record);
  EndSection();
  PrintIndex(record);
  EndSection();
  PrintDuplicates(record);
  EndSection();
  if (!record.archives.empty()) {
    PrintArchives(record);
    EndSection();
  }
  if (const auto rows = PassedOverRows(platform::BoxPassedOver(), kRowChars); !rows.empty()) {
    static const Section kPassedOver = {
        std::string(kPassedOverHeading.name), std::string(kPassedOverHeading.legend),
        std::string(kPassedOverHeading.headings), std::string(kPassedOverHeading.rule)};
    BeginSection(kPassedOver);
    for (const std::string& row : rows)
      Row(row);
    EndSection();
  }
}

}  // namespace listing
