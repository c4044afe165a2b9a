/*
 * The manifest's records as CSV rows and DAT elements, and the writer that
 * sends each to the staged file as soon as the record keeper hands it over.
 */
#include "platform/manifest/manifest_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <new>
#include <optional>
#include <system_error>

#include "platform/process/signals.h"
#include "platform/text/cp437.h"
#include "platform/text/csv_text.h"
#include "platform/text/utf8_text.h"
#include "platform/text/xml_text.h"

namespace platform {

namespace {

constexpr std::string_view kProgram = "VORN 5.0";
constexpr std::string_view kIncompleteGame = "(incomplete manifest)";

// The endings an ending signal writes: after a record outside a game, and
// inside one (DAT).
constexpr std::size_t kEndingOutsideGame = 0;
constexpr std::size_t kEndingInsideGame = 1;

using Fields = std::array<std::string_view, kColumnCount>;
using MemberFields = std::array<std::string_view, kMemberColumnCount>;

template <std::size_t N>
std::string_view& At(std::array<std::string_view, N>& fields, Column column) {
  return fields[static_cast<std::size_t>(column)];
}

// A number in a small buffer of the caller's.
template <std::size_t N>
std::string_view Decimal(std::array<char, N>& buffer, std::uint64_t value) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

std::string LocalIsoTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Printable ASCII (the same in code page 437 and UTF-8) but for the bytes
// given, byte by byte.
constexpr std::array<bool, 256> PlainBytesBut(std::string_view special) {
  std::array<bool, 256> plain{};
  for (int ch = 0x20; ch <= 0x7E; ++ch)
    plain[static_cast<std::size_t>(ch)] = special.find(static_cast<char>(ch)) == special.npos;
  return plain;
}

constexpr std::array<bool, 256> kPlainCsv = PlainBytesBut(",\"");
constexpr std::array<bool, 256> kPlainXml = PlainBytesBut("&<>\"'");

bool AllPlain(std::string_view bytes, const std::array<bool, 256>& plain) {
  for (const char ch : bytes) {
    if (!plain[static_cast<unsigned char>(ch)])
      return false;
  }
  return true;
}

// Whether bytes go into a field as they stand: printable ASCII with nothing
// a field must quote.
bool IsPlainField(std::string_view bytes) {
  return AllPlain(bytes, kPlainCsv);
}

// The same for an XML attribute's value.
bool IsPlainXml(std::string_view bytes) {
  return AllPlain(bytes, kPlainXml);
}

void AppendDecimal(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlEscaped(out, value);
  out += '"';
}

// The writer whose row thread runs (one at a time), for the key-read hook
// and around a fork; only the program's own thread sets it.
ManifestWriter* active_writer = nullptr;

// What the row thread and an ending signal's handler share: the handler
// asks the thread to rest and waits while it is writing a record. Each side
// stores its own flag before it looks at the other's, so one of them always
// sees the other.
std::atomic<bool> rows_stop{false};
std::atomic<bool> rows_busy{false};
std::atomic<bool> rows_parked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// True when the row thread rests, so the file is the handler's to finish;
// a write the system holds up does not hold the end up for more than two
// seconds, and the thread then keeps the file.
bool RestRowsFromSignal() {
  rows_stop.store(true);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (rows_busy.load() && !rows_parked.load()) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 2)
      return false;
  }
  return true;
}

// For tests: what the row thread runs before each row.
void (*row_hook_for_tests)() = nullptr;

// A hook (before a key read, around a fork) that passes on to the active writer.
template <void (ManifestWriter::*Step)()>
void ForActiveWriter() {
  if (active_writer != nullptr)
    (active_writer->*Step)();
}

// A <game> opened under name, with its description.
void AppendGameHead(std::string& out, std::string_view name, std::string_view description) {
  out += "\t<game";
  AppendAttribute(out, "name", name);
  out += ">\n\t\t<description>";
  AppendXmlEscaped(out, description);
  out += "</description>\n";
}

}  // namespace

std::string ManifestCsvHeader() {
  std::string out;
  Fields fields;
  for (std::size_t i = 0; i < kColumnCount; ++i)
    fields[i] = kColumnNames[i];
  AppendCsvRow(out, fields);
  return out;
}

void AppendManifestCsvDisk(std::string& out, const DiskRecord& disk) {
  const VolumeIdentity& identity = disk.identity;
  const std::string name = DiskNameText(disk.name);
  const std::string image = Utf8OrReplacement(RecordImageName(disk));
  const std::string label = Cp437ToUtf8(identity.label);
  const std::string serial = identity.serial ? SerialText(*identity.serial) : std::string();
  const std::string oem = Cp437ToUtf8(identity.oem_name);
  const std::string file_system = Utf8OrReplacement(identity.file_system);
  const std::string format = Utf8OrReplacement(identity.format);
  const std::string problem =
      Utf8OrReplacement(disk.problem.empty() && !disk.damage.empty() ? "damaged: " + disk.damage
                                                                      : disk.problem);
  std::array<char, 24> free_bytes;
  Fields fields{};
  At(fields, Column::Record) = kDiskRecord;
  At(fields, Column::Disk) = name;
  At(fields, Column::ImageFile) = image;
  At(fields, Column::Label) = label;
  At(fields, Column::Serial) = serial;
  At(fields, Column::OemName) = oem;
  At(fields, Column::FileSystem) = file_system;
  At(fields, Column::Format) = format;
  At(fields, Column::FreeBytes) = Decimal(free_bytes, identity.free_bytes);
  At(fields, Column::ImageSha256) = disk.image_sha256;
  At(fields, Column::Reason) = problem;
  AppendCsvRow(out, fields);
}

std::string ManifestCsvEntryPrefix(const DiskRecord& disk) {
  std::string prefix(kEntryRecord);
  prefix += ',';
  AppendCsvField(prefix, DiskNameText(disk.name));
  prefix += ',';
  AppendCsvField(prefix, Utf8OrReplacement(RecordImageName(disk)));
  prefix += ',';
  return prefix;
}

// A field of code page 437 bytes; plain ones go in as they stand.
void AppendCp437CsvField(std::string& out, std::string_view bytes) {
  if (IsPlainField(bytes)) {
    out += bytes;
    return;
  }
  thread_local std::string scratch;
  scratch.clear();
  AppendCp437AsUtf8(scratch, bytes);
  AppendCsvField(out, scratch);
}

void AppendManifestCsvDirectoryPrefix(std::string& out, std::string_view prefix,
                                      std::string_view directory) {
  out += prefix;
  AppendCp437CsvField(out, directory);
  out += ',';
}

void AppendManifestCsvEntryAfter(std::string& out, std::string_view directory_prefix,
                                 const EntryRecord& entry) {
  out += directory_prefix;
  AppendCp437CsvField(out, entry.entry.Name.View());
  out += ',';
  const std::string_view long_name = entry.details.long_name;
  if (IsPlainField(long_name))
    out += long_name;
  else
    AppendCsvField(out, Utf8OrReplacement(long_name));
  // The columns from the size to the first cluster, made in place.
  const std::string_view state = EntryStateText(entry.state);
  constexpr std::size_t kSizeChars = 20;     // of a 64-bit number: a host file may pass 4 GB
  constexpr std::size_t kClusterChars = 10;  // of a 32-bit one
  char columns[6 + kSizeChars + kClusterChars + kIsoDateTimeChars + kAttributeChars + 16];
  char* at = columns;
  char* const end = columns + sizeof columns;
  *at++ = ',';
  at = std::to_chars(at, end, entry.entry.Size).ptr;
  *at++ = ',';
  at = PutIsoDateTime(at, entry.entry.Time);
  *at++ = ',';
  at = PutAttributeText(at, entry.entry.Attr);
  *at++ = ',';
  at = std::copy(state.begin(), state.begin() + std::min(state.size(), std::size_t{16}), at);
  *at++ = ',';
  if (entry.details.first_cluster)
    at = std::to_chars(at, end, *entry.details.first_cluster).ptr;
  *at++ = ',';
  out.append(columns, static_cast<std::size_t>(at - columns));
  if (entry.sums) {
    AppendCrc32Text(out, entry.sums->crc32);
    out += ',';
    AppendHexText(out, entry.sums->md5);
    out += ',';
    AppendHexText(out, entry.sums->sha1);
    // The disk's columns are the disk row's.
    out += ",,,,,,,,";
  } else {
    out += ",,,,,,,,,,";
  }
  if (!entry.reason.empty())
    AppendCsvField(out, Utf8OrReplacement(entry.reason));
  out += "\r\n";
}

void AppendManifestCsvMember(std::string& out, std::string_view prefix,
                             const MemberRecord& member) {
  std::string member_prefix(kMemberRecord);
  member_prefix += prefix.substr(std::min(prefix.find(','), prefix.size()));
  const std::string directory = MemberArchiveText(member.archive);
  const std::string name = MemberNameText(member.name);
  const std::string reason = Utf8OrReplacement(member.reason);
  const std::string method = Utf8OrReplacement(member.method);
  std::array<char, 24> size;
  const std::string date = member.dos_date_time == 0 ? std::string() : IsoDateTime(member.dos_date_time);
  const std::string crc32 = member.sums ? Crc32Text(member.sums->crc32) : std::string();
  const std::string md5 = member.sums ? HexText(member.sums->md5) : std::string();
  const std::string sha1 = member.sums ? HexText(member.sums->sha1) : std::string();
  MemberFields fields{};
  At(fields, Column::Directory) = directory;
  At(fields, Column::Name) = name;
  At(fields, Column::Size) = Decimal(size, member.bytes);
  At(fields, Column::Date) = date;
  At(fields, Column::Attributes) = member.directory ? std::string_view("....D") : std::string_view();
  At(fields, Column::State) = EntryStateText(member.state);
  At(fields, Column::Crc32) = crc32;
  At(fields, Column::Md5) = md5;
  At(fields, Column::Sha1) = sha1;
  At(fields, Column::Reason) = reason;
  At(fields, Column::Method) = method;
  At(fields, Column::StoredCrc) = member.stored_crc;
  // The first three fields are the prefix's own.
  out += member_prefix;
  const std::span<const std::string_view> rest(fields.data() + 3, kMemberColumnCount - 3);
  AppendCsvRow(out, rest);
}

void AppendManifestCsvListingEnd(std::string& out, std::string_view prefix,
                                 const ArchiveRecord& listing) {
  if (listing.reason.empty())
    return;
  std::string member_prefix(kMemberRecord);
  member_prefix += prefix.substr(std::min(prefix.find(','), prefix.size()));
  const std::string directory = MemberArchiveText(listing.path);
  const std::string reason = Utf8OrReplacement("the listing ends early: " + listing.reason);
  MemberFields fields{};
  At(fields, Column::Directory) = directory;
  At(fields, Column::State) =
      EntryStateText(listing.members > 0 ? EntryState::Damaged : EntryState::NotDecoded);
  At(fields, Column::Reason) = reason;
  At(fields, Column::Method) = listing.format;
  out += member_prefix;
  const std::span<const std::string_view> rest(fields.data() + 3, kMemberColumnCount - 3);
  AppendCsvRow(out, rest);
}

void AppendManifestCsvEntry(std::string& out, std::string_view prefix, const EntryRecord& entry) {
  std::string directory_prefix;
  AppendManifestCsvDirectoryPrefix(directory_prefix, prefix, entry.directory);
  AppendManifestCsvEntryAfter(out, directory_prefix, entry);
}

std::string ManifestCsvEnd(bool complete) {
  std::string out;
  Fields fields{};
  At(fields, Column::Record) = kEndRecord;
  At(fields, Column::State) = complete ? kComplete : kIncomplete;
  if (!complete)
    At(fields, Column::Reason) = kIncompleteReason;
  AppendCsvRow(out, fields);
  return out;
}

std::string ManifestDatHead(std::time_t created) {
  const std::string stamp = LocalIsoTime(created);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n";
  out += "\t\t<name>" + std::string(kDatName) + "</name>\n";
  out +=
      "\t\t<description>" + std::string(kProgram) + " catalogue of " + stamp + "</description>\n";
  out += "\t\t<version>" + stamp + "</version>\n";
  out += "\t\t<date>" + stamp.substr(0, 10) + "</date>\n";
  out += "\t\t<author>" + std::string(kProgram) + "</author>\n";
  out += "\t</header>\n";
  return out;
}

void AppendManifestDatGame(std::string& out, std::string_view game_name, const DiskRecord& disk) {
  out += "\t<game";
  AppendAttribute(out, "name", game_name);
  out += ">\n";
  if (!disk.identity.image_file.empty()) {
    out += "\t\t<comment>";
    out += kDatImageFileComment;
    AppendXmlEscaped(out, Utf8OrReplacement(disk.identity.image_file));
    out += "</comment>\n";
  }
  if (!disk.image_sha256.empty()) {
    out += "\t\t<comment>";
    out += kDatImageSha256Comment;
    out += disk.image_sha256;
    out += "</comment>\n";
  }
  out += "\t\t<description>";
  AppendXmlEscaped(out, DiskNameText(disk.name));
  out += "</description>\n";
}

void AppendManifestDatRom(std::string& out, const EntryRecord& entry, std::string_view rom_name) {
  if ((entry.entry.Attr & kAttrDirectory) != 0 || entry.state == EntryState::Deleted ||
      entry.state == EntryState::Skipped)
    return;
  out += "\t\t<rom name=\"";
  if (IsPlainXml(rom_name))
    out += rom_name;
  else
    AppendXmlEscaped(out, rom_name);
  out += "\" size=\"";
  AppendDecimal(out, entry.entry.Size);
  out += '"';
  if (entry.sums) {
    out += " crc=\"";
    AppendCrc32Text(out, entry.sums->crc32);
    out += "\" md5=\"";
    AppendHexText(out, entry.sums->md5);
    out += "\" sha1=\"";
    AppendHexText(out, entry.sums->sha1);
    out += '"';
  } else if (entry.state == EntryState::Damaged || entry.state == EntryState::NotRead) {
    out += " status=\"nodump\"";
  }
  out += " date=\"";
  AppendIsoDateTime(out, entry.entry.Time);
  out += "\"/>\n";
}

void AppendManifestDatMemberRom(std::string& out, const MemberRecord& member,
                                std::string_view rom_name) {
  if (member.directory)
    return;
  out += "\t\t<rom";
  AppendAttribute(out, "name", rom_name);
  out += " size=\"";
  AppendDecimal(out, member.bytes);
  out += '"';
  if (member.sums) {
    out += " crc=\"";
    AppendCrc32Text(out, member.sums->crc32);
    out += "\" md5=\"";
    AppendHexText(out, member.sums->md5);
    out += "\" sha1=\"";
    AppendHexText(out, member.sums->sha1);
    out += '"';
  } else {
    out += " status=\"nodump\"";
  }
  if (member.dos_date_time != 0) {
    out += " date=\"";
    AppendIsoDateTime(out, member.dos_date_time);
    out += '"';
  }
  out += "/>\n";
}

std::string ManifestDatEnd(bool complete) {
  std::string out;
  if (!complete) {
    AppendGameHead(out, kIncompleteGame, kIncompleteReason);
    out += kManifestDatGameEnd;
  }
  out += "\t<!-- end: ";
  out += complete ? kComplete : kIncomplete;
  out += " -->\n</datafile>\n";
  return out;
}

void WriteActiveManifestRows() {
  ForActiveWriter<&ManifestWriter::WriteGatheredRows>();
}

ManifestWriter::ManifestWriter(std::string path, ManifestFormat format, std::time_t created)
    : file_(std::move(path)), format_(format), created_(created) {}

ManifestWriter::~ManifestWriter() {
  StopRowThread();
}

void ManifestWriter::StartRowThread() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(&ForActiveWriter<&ManifestWriter::HoldRowsForFork>,
                   &ForActiveWriter<&ManifestWriter::ReleaseRowsAfterFork>,
                   &ForActiveWriter<&ManifestWriter::ForgetRowsInChild>);
    SetBeforeSignalFinish(&RestRowsFromSignal);
  });
  rows_stop = false;
  rows_busy = false;
  rows_parked = false;
  stopping_ = false;
  // A batch and a long entry beside it, so the room seldom grows; the row
  // thread makes its own room, so the walk does not wait for those pages.
  gathering_.bytes.resize(kBatchRoom);
  rows_ready_ = false;
  // The thread takes no signals: they stay with the thread the program runs on.
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    row_thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "vorn-manifest");
      RowThread();
    });
    active_writer = this;
  } catch (const std::system_error&) {
    // No thread: the rows are made as the entries come.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ManifestWriter::StopRowThread() {
  if (!row_thread_.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  row_thread_.join();
  if (active_writer == this)
    active_writer = nullptr;
}

void ManifestWriter::RowThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  try {
    handed_.bytes.resize(kBatchRoom);
  } catch (const std::bad_alloc&) {
    RowsOutOfMemory(lock);
    return;
  }
  rows_ready_ = true;
  done_.notify_all();
  for (;;) {
    WaitForBatch(lock);
    if (!handed_waiting_)
      return;
    rows_busy.store(true);
    lock.unlock();
    bool parked = false;
    try {
      parked = WriteHandedRows();
    } catch (const std::bad_alloc&) {
      lock.lock();
      RowsOutOfMemory(lock);
      return;
    }
    lock.lock();
    if (parked) {
      // An ending signal finishes the file with the rows written so far.
      work_.wait(lock, [&] { return stopping_; });
      return;
    }
    handed_waiting_ = false;
    rows_busy.store(false);
    done_.notify_all();
  }
}

bool ManifestWriter::WriteHandedRows() {
  const char* at = handed_.Begin();
  const char* const end = handed_.End();
  for (;;) {
    if (rows_stop.load()) {
      rows_parked.store(true);
      return true;
    }
    if (!UnpackEntry(at, end, unpacked_, unpacked_names_))
      return false;
    if (row_hook_for_tests != nullptr)
      row_hook_for_tests();
    if (unpacked_.details_in_names)
      FindDetailsInNames(unpacked_, unpacked_names_);
    WriteEntry(unpacked_);
  }
}

void ManifestWriter::RowsOutOfMemory(std::unique_lock<std::mutex>& lock) {
  // No more rows are written: the walk learns of it at its next hand-over
  // and ends the program, the manifest incomplete.
  rows_out_of_memory_ = true;
  rows_ready_ = true;
  handed_waiting_ = false;
  rows_busy.store(false);
  done_.notify_all();
  work_.wait(lock, [&] { return stopping_; });
}

void ManifestWriter::ThrowIfRowsOutOfMemory() {
  // Once: the program's end calls on the writer again, and that must not throw.
  if (rows_out_of_memory_ && !ending_ && !thrown_for_memory_) {
    thrown_for_memory_ = true;
    throw std::bad_alloc();
  }
}

// While batches come, the row thread looks for the next now and then rather
// than sleep until woken: waking a thread costs the waker tens of
// microseconds on some machines, and a walk hands a batch over every few
// milliseconds. Left without one for a while, it sleeps.
void ManifestWriter::WaitForBatch(std::unique_lock<std::mutex>& lock) {
  constexpr auto kLookAgain = std::chrono::milliseconds(1);
  constexpr int kLooksBeforeSleep = 50;
  for (int looks = 0; !handed_waiting_ && !stopping_;) {
    if (looks < kLooksBeforeSleep) {
      ++looks;
      work_.wait_for(lock, kLookAgain);
    } else {
      rows_sleeping_ = true;
      work_.wait(lock);
      rows_sleeping_ = false;
    }
  }
}

void ManifestWriter::HandOver(bool wake) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return rows_ready_ && !handed_waiting_; });
  ThrowIfRowsOutOfMemory();
  if (rows_out_of_memory_) {
    gathering_.used = 0;
    return;
  }
  std::swap(gathering_, handed_);
  gathering_.used = 0;
  handed_waiting_ = true;
  wake = wake || rows_sleeping_;
  lock.unlock();
  if (wake)
    work_.notify_one();
}

void ManifestWriter::WriteGatheredRows() {
  if (!row_thread_.joinable())
    return;
  if (gathering_.used > 0)
    HandOver(/*wake=*/true);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !handed_waiting_; });
  ThrowIfRowsOutOfMemory();
  if (rows_out_of_memory_)
    return;
  lock.unlock();
  if (game_close_pending_) {
    game_close_pending_ = false;
    CloseGame();
  }
}

void ManifestWriter::HoldRowsForFork() {
  if (!row_thread_.joinable())
    return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !handed_waiting_ || rows_parked.load(); });
  // Locked until after the fork: the thread takes no batch meanwhile.
  lock.release();
  held_for_fork_ = true;
}

void ManifestWriter::ReleaseRowsAfterFork() {
  if (!held_for_fork_)
    return;
  held_for_fork_ = false;
  mutex_.unlock();
}

void ManifestWriter::ForgetRowsInChild() {
  ReleaseRowsAfterFork();
  // The child has no row thread: its handle is let go of, never joined.
  if (row_thread_.joinable())
    new std::thread(std::move(row_thread_));
  active_writer = nullptr;
}

bool ManifestWriter::Open() {
  if (!file_.Open())
    return false;
  file_.KeepTargetOnEarlyEnd(!file_.Special() && HoldsMoreThanAnEarlyEnd(file_.Target()));
  const std::string placed = EarlyEndNote();
  const std::string unplaced = "incomplete manifest not written: a write to it did not finish" +
                               std::string(file_.Special() ? "" : "; " + file_.Target() +
                                                                       " is kept as it was");
  if (format_ == ManifestFormat::Csv) {
    file_.Arm({ManifestCsvEnd(false), ManifestCsvEnd(false), {}, {}}, placed, unplaced);
    file_.Write(ManifestCsvHeader(), kEndingOutsideGame);
  } else {
    file_.Arm(
        {ManifestDatEnd(false), std::string(kManifestDatGameEnd) + ManifestDatEnd(false), {}, {}},
        placed, unplaced);
    file_.Write(ManifestDatHead(created_), kEndingOutsideGame);
  }
  if (file_.Failed())
    return false;
  StartRowThread();
  return true;
}

std::string ManifestWriter::EarlyEndNote() const {
  std::string note = "incomplete manifest written to " + file_.EarlyPath();
  if (file_.EarlyPath() != file_.Target())
    note += "; " + file_.Target() + " is kept as it was";
  return note;
}

void ManifestWriter::Write(std::string_view record) {
  file_.Write(record, game_open_ ? kEndingInsideGame : kEndingOutsideGame);
}

void ManifestWriter::CloseGame() {
  if (!game_open_)
    return;
  game_open_ = false;
  Write(kManifestDatGameEnd);
}

void ManifestWriter::DiskBegun(const DiskRecord& disk) {
  if (ended_)
    return;
  WriteGatheredRows();
  entry_prefix_ = ManifestCsvEntryPrefix(disk);
  directory_prefix_.clear();
  prefixed_directory_.clear();
  record_.clear();
  if (format_ == ManifestFormat::Csv) {
    AppendManifestCsvDisk(record_, disk);
    Write(record_);
    return;
  }
  CloseGame();
  copied_paths_.Clear();
  const std::string base = DatGameName(disk);
  std::string game_name = base;
  for (int n = 2; !game_names_.insert(game_name).second; ++n)
    game_name = base + " (" + std::to_string(n) + ")";
  AppendManifestDatGame(record_, game_name, disk);
  game_open_ = true;
  Write(record_);
}

void ManifestWriter::AppendCsvEntry(const EntryRecord& entry) {
  // The entries of a directory come together: their rows begin alike.
  if (directory_prefix_.empty() || entry.directory != prefixed_directory_) {
    prefixed_directory_ = entry.directory;
    directory_prefix_.clear();
    AppendManifestCsvDirectoryPrefix(directory_prefix_, entry_prefix_, entry.directory);
  }
  AppendManifestCsvEntryAfter(record_, directory_prefix_, entry);
}

void ManifestWriter::AppendDatRom(const EntryRecord& entry) {
  rom_name_.clear();
  // Every entry: a directory's path is kept for what it holds.
  copied_paths_.AppendPathOf(rom_name_, entry);
  AppendManifestDatRom(record_, entry, rom_name_);
}

void ManifestWriter::WriteEntry(const EntryRecord& entry) {
  record_.clear();
  if (format_ == ManifestFormat::Csv)
    AppendCsvEntry(entry);
  else if (game_open_)
    AppendDatRom(entry);
  if (!record_.empty())
    Write(record_);
}

void ManifestWriter::NamesListed(const DirectoryNames& names) {
  if (ended_)
    return;
  if (!row_thread_.joinable()) {
    unpacked_names_.names = names;
    unpacked_names_.next = 0;
    return;
  }
  PackNames(gathering_, names);
}

void ManifestWriter::EntryRecorded(const EntryRecord& entry) {
  if (ended_)
    return;
  if (!row_thread_.joinable()) {
    if (!entry.details_in_names) {
      WriteEntry(entry);
      return;
    }
    unpacked_ = entry;
    FindDetailsInNames(unpacked_, unpacked_names_);
    WriteEntry(unpacked_);
    return;
  }
  PackEntry(gathering_, entry, gathered_directory_);
  if (gathering_.used >= kBatchBytes)
    HandOver(/*wake=*/false);
}

void ManifestWriter::WriteMemberRow(const EntryRecord& archive, const MemberRecord* member,
                                    const ArchiveRecord* listing) {
  if (ended_)
    return;
  // The archive's own row first: the row thread is done with what was gathered.
  WriteGatheredRows();
  record_.clear();
  if (format_ == ManifestFormat::Csv) {
    if (member != nullptr)
      AppendManifestCsvMember(record_, entry_prefix_, *member);
    else
      AppendManifestCsvListingEnd(record_, entry_prefix_, *listing);
  } else if (game_open_ && member != nullptr) {
    if (!archive_rom_known_) {
      archive_rom_.clear();
      EntryRecord& found = archive_for_rom_;
      found = archive;
      if (found.details_in_names) {
        const std::string_view dos_name = found.entry.Name.View();
        const std::size_t index = unpacked_names_.names.FindDosName(dos_name);
        const std::string_view host_name =
            index < unpacked_names_.names.Count() ? unpacked_names_.names.HostName(index) : "";
        HostEntryDetails(dos_name, index < unpacked_names_.names.Count() ? &host_name : nullptr,
                         found.details);
      }
      copied_paths_.AppendPathOf(archive_rom_, found);
      archive_rom_known_ = true;
    }
    rom_name_.clear();
    AppendMemberRomName(rom_name_, archive_rom_, *member);
    AppendManifestDatMemberRom(record_, *member, rom_name_);
  }
  if (!record_.empty())
    Write(record_);
}

void ManifestWriter::MemberRecorded(const EntryRecord& archive, const MemberRecord& member) {
  WriteMemberRow(archive, &member, nullptr);
}

void ManifestWriter::ArchiveEnded(const EntryRecord& archive, const ArchiveRecord& listing) {
  if (!listing.reason.empty())
    WriteMemberRow(archive, nullptr, &listing);
  archive_rom_known_ = false;
}

void ManifestWriter::DiskEnded(const DiskRecord& /*disk*/) {
  if (ended_)
    return;
  if (!row_thread_.joinable()) {
    if (format_ == ManifestFormat::Dat)
      CloseGame();
    return;
  }
  // The last rows are made while the program finishes the disk: the next
  // key read, disk or end waits for them, and closes the game after them.
  if (gathering_.used > 0)
    HandOver(/*wake=*/true);
  game_close_pending_ = format_ == ManifestFormat::Dat;
}

void ManifestWriter::RunEnded(bool complete) {
  if (ended_)
    return;
  // Rows the row thread could not make leave the manifest incomplete; the
  // program learns of it from OutOfMemory.
  ending_ = true;
  WriteGatheredRows();
  StopRowThread();
  if (rows_out_of_memory_)
    complete = false;
  // A signal meanwhile waits: the file is put in place whole, or not at
  // all. A special file is not held for: it has nothing to put in place,
  // and its reader may not read.
  std::optional<EndingSignalsHeld> held;
  if (!file_.Special())
    held.emplace();
  ended_ = true;
  complete_ = complete;
  // The last record is the writer's own: no signal adds another after it.
  file_.Disarm();
  std::string last;
  if (format_ == ManifestFormat::Dat && game_open_)
    last = kManifestDatGameEnd;
  game_open_ = false;
  last += format_ == ManifestFormat::Csv ? ManifestCsvEnd(complete) : ManifestDatEnd(complete);
  file_.Write(last);
  file_.Commit(/*early=*/!complete);
}

bool HoldsMoreThanAnEarlyEnd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info {};
  char tail[256];
  ssize_t got = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof tail));
    got = ::pread(fd, tail, sizeof tail, from);
  }
  ::close(fd);
  if (got <= 0)
    return false;
  const std::string_view text(tail, static_cast<std::size_t>(got));
  const std::string csv_end = ManifestCsvEnd(false);
  const std::string dat_end = ManifestDatEnd(false);
  const auto ends_with = [&](std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
  };
  // The DAT's incomplete end is longer than the tail: its last lines do.
  const std::string_view dat_tail = std::string_view(dat_end).substr(dat_end.rfind("\t<!--"));
  return !ends_with(csv_end) && !ends_with(dat_tail);
}

void SetRowHookForTests(void (*hook)()) {
  row_hook_for_tests = hook;
}

}  // namespace platform
