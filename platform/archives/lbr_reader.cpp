// Listing an LBR library from its directory; its members are stored.
#include "platform/archives/lbr_reader.h"

#include <array>
#include <string>

#include "platform/archives/archive_crc.h"
#include "platform/archives/member_decoding.h"

namespace platform::archives {

namespace {

constexpr std::size_t kSectorBytes = 128;
constexpr std::size_t kEntryBytes = 32;
constexpr std::uint8_t kInUse = 0x00;
constexpr std::uint8_t kUnused = 0xFF;
// Day 1 is 1 January 1978, so day 731 is 1 January 1980, where DOS dates start.
constexpr int kDaysBefore1980 = 730;

// A count of days from 31 December 1977 as a DOS date; 0 when it has none.
std::uint16_t DosDateOfDay(int day) {
  if (day <= kDaysBefore1980)
    return 0;
  int left = day - kDaysBefore1980 - 1;
  int year = 1980;
  auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  while (left >= (leap(year) ? 366 : 365)) {
    left -= leap(year) ? 366 : 365;
    ++year;
  }
  if (year > 2107)
    return 0;
  const int month_days[] = {31, leap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (left >= month_days[month]) {
    left -= month_days[month];
    ++month;
  }
  return static_cast<std::uint16_t>((year - 1980) << 9 | (month + 1) << 5 | (left + 1));
}

// "NAME.EXT" from the 8+3 field, spaces dropped; bytes otherwise as stored.
std::string EntryName(const std::uint8_t* field) {
  auto part = [](const std::uint8_t* bytes, std::size_t size) {
    while (size > 0 && bytes[size - 1] == ' ')
      --size;
    return std::string(reinterpret_cast<const char*>(bytes), size);
  };
  const std::string stem = part(field, 8);
  const std::string extension = part(field + 8, 3);
  return extension.empty() ? stem : stem + "." + extension;
}

class LbrReader : public ArchiveReader {
 public:
  explicit LbrReader(ByteSource& source) : source_(source) {}

  std::string Format() const override { return "LBR"; }

  bool Next(ArchiveMember& member, std::string& reason) override;
  DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) override;

 private:
  // Reads the directory's own entry; false with reason when it does not fit.
  bool ReadDirectory(std::string& reason);

  ByteSource& source_;
  bool started_ = false;
  bool done_ = false;
  std::uint64_t entries_ = 0;
  std::uint64_t next_entry_ = 1;
  std::string directory_fault_;
  DecodingBudget budget_;
};

bool LbrReader::ReadDirectory(std::string& reason) {
  std::array<std::uint8_t, kEntryBytes> entry{};
  if (!ReadExactly(source_, 0, entry.data(), entry.size()) || entry[0] != kInUse ||
      Le16(&entry[12]) != 0 || Le16(&entry[14]) == 0) {
    reason = "not an LBR directory";
    return false;
  }
  const std::uint64_t sectors = Le16(&entry[14]);
  entries_ = sectors * kSectorBytes / kEntryBytes;
  // The directory's CRC is of its sectors with the CRC field as zero.
  const std::uint16_t stored = Le16(&entry[16]);
  if (stored != 0) {
    std::uint16_t crc = 0;
    std::array<std::uint8_t, kSectorBytes> sector{};
    for (std::uint64_t at = 0; at < sectors; ++at) {
      if (!ReadExactly(source_, at * kSectorBytes, sector.data(), sector.size())) {
        directory_fault_ = "the directory ends early";
        return true;
      }
      if (at == 0)
        sector[16] = sector[17] = 0;
      crc = CrcCcitt(crc, sector);
    }
    if (crc != stored)
      directory_fault_ =
          "the directory's CRC " + Hex16(crc) + " does not match the stored " + Hex16(stored);
  }
  return true;
}

bool LbrReader::Next(ArchiveMember& member, std::string& reason) {
  reason.clear();
  if (done_)
    return false;
  if (!started_) {
    started_ = true;
    if (!ReadDirectory(reason)) {
      done_ = true;
      return false;
    }
  }
  std::array<std::uint8_t, kEntryBytes> entry{};
  for (; next_entry_ < entries_; ++next_entry_) {
    if (!ReadExactly(source_, next_entry_ * kEntryBytes, entry.data(), entry.size())) {
      reason = "the directory ends early";
      done_ = true;
      return false;
    }
    if (entry[0] == kUnused)
      break;
    if (entry[0] != kInUse)
      continue;  // deleted
    ++next_entry_;
    member = ArchiveMember{};
    member.name = EntryName(&entry[1]);
    const std::uint64_t sectors = Le16(&entry[14]);
    const std::uint8_t pad = entry[26];
    member.data_offset = Le16(&entry[12]) * std::uint64_t{kSectorBytes};
    member.packed_bytes = sectors * kSectorBytes;
    member.bytes = member.packed_bytes;
    if (sectors > 0 && pad < kSectorBytes)
      member.bytes -= pad;
    const int day = Le16(&entry[20]) != 0 ? Le16(&entry[20]) : Le16(&entry[18]);
    const std::uint16_t time = Le16(&entry[20]) != 0 ? Le16(&entry[24]) : Le16(&entry[22]);
    const std::uint16_t date = DosDateOfDay(day);
    member.dos_date_time = date == 0 ? 0 : static_cast<std::uint32_t>(date) << 16 | time;
    member.method = "stored";
    member.decodable = true;
    // A zero CRC is one LU never computed.
    member.stored_crc = Le16(&entry[16]);
    if (member.stored_crc != 0)
      member.crc_kind = CrcKind::Crc16Ccitt;
    else
      member.note = "no CRC stored";
    return true;
  }
  done_ = true;
  reason = directory_fault_;
  return false;
}

DecodeResult LbrReader::Decode(const ArchiveMember& member, const ByteSink& sink) {
  PackedInput in(source_, member.data_offset, member.packed_bytes);
  MemberOutput output = budget_.Output(sink, CrcKind::None, member.bytes, "");
  // The CRC covers every sector, the unused end of the last one too.
  std::uint16_t crc = 0;
  std::uint64_t read = 0;
  StreamStatus status = StreamStatus::Ok;
  int byte = 0;
  while ((byte = in.Get()) >= 0) {
    const std::uint8_t value = static_cast<std::uint8_t>(byte);
    crc = CrcCcitt(crc, std::span<const std::uint8_t>(&value, 1));
    if (read++ < member.bytes && !output.Put(static_cast<std::uint8_t>(byte))) {
      status = StreamStatus::OutputStopped;
      break;
    }
  }
  DecodeResult result =
      FinishDecoding(status, "", in, output, true, member.bytes, CrcKind::None, 0);
  if (result.status == DecodeStatus::Ok && member.crc_kind == CrcKind::Crc16Ccitt &&
      crc != member.stored_crc) {
    result.status = DecodeStatus::Damaged;
    result.reason = "CRC " + Hex16(crc) + " does not match the stored " + Hex16(member.stored_crc);
  }
  result.crc = crc;
  budget_.Spend(result.bytes_out);
  return result;
}

}  // namespace

bool LooksLikeLbr(std::span<const std::uint8_t> head) {
  if (head.size() < kEntryBytes || head[0] != kInUse)
    return false;
  for (std::size_t i = 1; i <= 11; ++i) {
    if (head[i] != ' ')
      return false;
  }
  return Le16(&head[12]) == 0 && Le16(&head[14]) != 0;
}

std::unique_ptr<ArchiveReader> OpenLbrArchive(ByteSource& source) {
  return std::make_unique<LbrReader>(source);
}

}  // namespace platform::archives
