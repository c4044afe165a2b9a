/*
 * The ZIP reader. The end record is searched backwards from the end over
 * at most its 22 bytes and a 64 KB comment. The central directory's place
 * is where the end record (or the Zip64 end record) says, or, when no entry
 * starts there, just before that record: the difference moves every local
 * header offset too (a self-extractor whose offsets count from the ZIP).
 */
#include "platform/archives/zip_reader.h"

#include <zlib.h>

#include <string.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/archives/decode_bounds.h"
#include "platform/archives/member_check.h"
#include "platform/archives/member_decoding.h"
#include "platform/archives/pkzip_implode.h"
#include "platform/archives/stored_copy.h"

namespace platform::archives {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kMaxCommentBytes = 65535;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;

constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kStrongEncryptionFlag = 0x0040;
constexpr std::uint16_t kUtf8NameFlag = 0x0800;

constexpr std::uint32_t kStored = 0;
constexpr std::uint32_t kImploded = 6;
constexpr std::uint32_t kDeflated = 8;
constexpr std::uint32_t kDeflate64 = 9;
constexpr std::uint32_t kBzip2 = 12;

std::uint64_t Le64(const std::uint8_t* bytes) {
  return Le32(bytes) | static_cast<std::uint64_t>(Le32(bytes + 4)) << 32;
}

std::string At(std::uint64_t offset) {
  return " at byte " + std::to_string(offset);
}

std::string MethodName(std::uint32_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduced (factor " + std::to_string(method - 1) + ")";
    case 6:
      return "imploded";
    case 7:
      return "tokenized";
    case 8:
      return "deflated";
    case 9:
      return "deflate64";
    case 10:
      return "DCL imploded";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 18:
      return "IBM TERSE";
    case 19:
      return "IBM LZ77";
    case 93:
      return "Zstandard";
    case 95:
      return "xz";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    case 99:
      return "AES encrypted";
    default:
      return "method " + std::to_string(method);
  }
}

// Where the central directory is, from the end records.
struct Directory {
  std::uint64_t offset = 0;   // of its first entry in the source
  std::uint64_t size = 0;     // its bytes
  std::uint64_t entries = 0;  // as the end record counts them
  std::uint64_t shift = 0;    // added (modulo 2^64) to every offset the archive stores
  std::string fault;          // set when the records do not fit
};

// The offset of the end record, found backwards from the end; -1 when none.
std::int64_t FindEndRecord(ByteSource& source) {
  const std::uint64_t size = source.Size();
  if (size < kEndBytes)
    return -1;
  const std::uint64_t tail_bytes = std::min<std::uint64_t>(size, kEndBytes + kMaxCommentBytes);
  const std::uint64_t tail_start = size - tail_bytes;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_bytes));
  if (!ReadExactly(source, tail_start, tail.data(), tail.size()))
    return -1;
  // The last record whose comment fits; bytes after the comment (a
  // transfer's padding) are allowed.
  // Each signature's last byte (06h, rarer in text than its "P") from the
  // last place a record fits, found by memrchr.
  constexpr std::size_t kLastByte = 3;
  for (std::size_t end = tail.size() - kEndBytes + kLastByte + 1; end > kLastByte;) {
    const void* found = memrchr(tail.data() + kLastByte, kEndSignature >> 24, end - kLastByte);
    if (found == nullptr)
      break;
    end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - tail.data());
    const std::size_t at = end - kLastByte;
    if (Le32(&tail[at]) != kEndSignature)
      continue;
    const std::size_t comment_bytes = Le16(&tail[at + 20]);
    if (at + kEndBytes + comment_bytes <= tail.size())
      return static_cast<std::int64_t>(tail_start + at);
  }
  return -1;
}

bool CentralEntryAt(ByteSource& source, std::uint64_t offset) {
  std::array<std::uint8_t, 4> signature{};
  return ReadExactly(source, offset, signature.data(), signature.size()) &&
         Le32(signature.data()) == kCentralSignature;
}

// Reads the Zip64 end record the locator before end_offset points to, into
// directory; false when there is none.
bool ReadZip64End(ByteSource& source, std::uint64_t end_offset, Directory& directory,
                  std::uint64_t& record_offset) {
  if (end_offset < kZip64LocatorBytes + kZip64EndBytes)
    return false;
  std::array<std::uint8_t, kZip64LocatorBytes> locator{};
  const std::uint64_t locator_offset = end_offset - kZip64LocatorBytes;
  if (!ReadExactly(source, locator_offset, locator.data(), locator.size()) ||
      Le32(locator.data()) != kZip64LocatorSignature)
    return false;
  // Stored where the locator says, or just before it.
  std::array<std::uint8_t, kZip64EndBytes> record{};
  record_offset = Le64(&locator[8]);
  if (!ReadExactly(source, record_offset, record.data(), record.size()) ||
      Le32(record.data()) != kZip64EndSignature) {
    record_offset = locator_offset - kZip64EndBytes;
    if (!ReadExactly(source, record_offset, record.data(), record.size()) ||
        Le32(record.data()) != kZip64EndSignature)
      return false;
  }
  directory.entries = Le64(&record[32]);
  directory.size = Le64(&record[40]);
  directory.offset = Le64(&record[48]);
  return true;
}

// The central directory's place from the end record at end_offset.
Directory FindDirectory(ByteSource& source, std::uint64_t end_offset) {
  Directory directory;
  std::array<std::uint8_t, kEndBytes> end{};
  ReadExactly(source, end_offset, end.data(), end.size());
  directory.entries = Le16(&end[10]);
  directory.size = Le32(&end[12]);
  directory.offset = Le32(&end[16]);
  // Without a Zip64 end record, fields at their maximum are taken as they
  // are: the entries are read up to the directory's end whatever the count.
  std::uint64_t record_offset = end_offset;
  std::uint64_t zip64_offset = 0;
  if (ReadZip64End(source, end_offset, directory, zip64_offset))
    record_offset = zip64_offset;
  if (directory.entries == 0)
    return directory;
  if (CentralEntryAt(source, directory.offset))
    return directory;
  // Counted from the ZIP's start inside a larger file: the directory ends
  // where the end record starts.
  if (directory.size <= record_offset && CentralEntryAt(source, record_offset - directory.size)) {
    const std::uint64_t actual = record_offset - directory.size;
    directory.shift = actual - directory.offset;
    directory.offset = actual;
    return directory;
  }
  directory.fault = "no central directory where the end record says" + At(directory.offset);
  return directory;
}

class ZipReader : public ArchiveReader {
 public:
  ZipReader(ByteSource& source, const Directory& directory)
      : source_(source),
        shift_(directory.shift),
        next_(directory.offset),
        end_(directory.offset + std::min(directory.size, source.Size())),
        entries_(directory.entries) {
    if (!directory.fault.empty())
      End(directory.fault);
  }

  std::string Format() const override { return "ZIP"; }
  bool Next(ArchiveMember& member, std::string& reason) override;
  DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) override;

 private:
  void End(const std::string& reason) {
    ended_ = true;
    end_reason_ = reason;
  }
  // Reads the entry at next_ into member; false with reason when it does not fit.
  bool ReadEntry(ArchiveMember& member, std::string& reason);
  // Finds member's data from its local header, or notes why it cannot.
  void FindData(ArchiveMember& member, std::uint64_t local_offset, std::size_t name_bytes);
  DecodeResult Inflate(const ArchiveMember& member, const ByteSink& sink);

  ByteSource& source_;
  std::uint64_t shift_;
  std::uint64_t next_;  // of the next central directory entry
  std::uint64_t end_;
  std::uint64_t entries_;
  std::uint64_t listed_ = 0;
  bool ended_ = false;
  std::string end_reason_;
  std::uint64_t decoded_bytes_ = 0;
};

// Fields Zip64's extra field replaces, in the order it holds them.
struct WideFields {
  std::uint64_t bytes;
  std::uint64_t packed_bytes;
  std::uint64_t local_offset;
};

// Takes the Zip64 extra field's values for the fields stored as FFFFFFFFh.
void ReadZip64Extra(std::span<const std::uint8_t> extra, WideFields& fields) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t tag = Le16(&extra[at]);
    const std::size_t size = Le16(&extra[at + 2]);
    if (at + 4 + size > extra.size())
      return;
    if (tag == kZip64ExtraTag) {
      std::span<const std::uint8_t> values = extra.subspan(at + 4, size);
      for (std::uint64_t* field : {&fields.bytes, &fields.packed_bytes, &fields.local_offset}) {
        if (*field != 0xFFFFFFFF)
          continue;
        if (values.size() < 8)
          return;
        *field = Le64(values.data());
        values = values.subspan(8);
      }
      return;
    }
    at += 4 + size;
  }
}

bool ZipReader::ReadEntry(ArchiveMember& member, std::string& reason) {
  std::array<std::uint8_t, kCentralBytes> entry{};
  if (next_ + kCentralBytes > end_ || !ReadExactly(source_, next_, entry.data(), entry.size())) {
    reason = "the central directory ends early" + At(next_);
    return false;
  }
  if (Le32(entry.data()) != kCentralSignature) {
    reason = "a damaged central directory entry" + At(next_);
    return false;
  }
  const std::uint16_t flags = Le16(&entry[8]);
  const std::uint32_t method = Le16(&entry[10]);
  const std::size_t name_bytes = Le16(&entry[28]);
  const std::size_t extra_bytes = Le16(&entry[30]);
  const std::size_t comment_bytes = Le16(&entry[32]);
  const std::uint64_t entry_bytes = kCentralBytes + name_bytes + extra_bytes + comment_bytes;
  std::vector<std::uint8_t> variable(name_bytes + extra_bytes);
  if (next_ + entry_bytes > end_ ||
      !ReadExactly(source_, next_ + kCentralBytes, variable.data(), variable.size())) {
    reason = "the central directory ends early" + At(next_);
    return false;
  }
  WideFields wide{Le32(&entry[24]), Le32(&entry[20]), Le32(&entry[42])};
  ReadZip64Extra(std::span<const std::uint8_t>(variable).subspan(name_bytes), wide);

  member = ArchiveMember{};
  member.name.assign(variable.begin(), variable.begin() + static_cast<long>(name_bytes));
  member.bytes = wide.bytes;
  member.packed_bytes = wide.packed_bytes;
  member.dos_date_time = static_cast<std::uint32_t>(Le16(&entry[14])) << 16 | Le16(&entry[12]);
  member.method_code = method;
  member.method = MethodName(method);
  member.crc_kind = CrcKind::Crc32;
  member.stored_crc = Le32(&entry[16]);
  member.format_flags = flags;
  member.encrypted = (flags & (kEncryptedFlag | kStrongEncryptionFlag)) != 0 || method == 99;

  std::vector<std::string> notes;
  const bool directory = !member.name.empty() && member.name.back() == '/';
  if (directory)
    notes.push_back("a directory");
  if ((flags & kUtf8NameFlag) != 0)
    notes.push_back("a UTF-8 name");
  if (member.encrypted)
    notes.push_back("encrypted");
  else if (method == kDeflate64 || method == kBzip2)
    notes.push_back(kDecodedByLibarchive);
  for (const std::string& note : notes)
    member.note += (member.note.empty() ? "" : "; ") + note;
  member.decodable =
      !member.encrypted && (method == kStored || method == kDeflated || method == kImploded);

  next_ += entry_bytes;
  FindData(member, wide.local_offset, name_bytes);
  return true;
}

void ZipReader::FindData(ArchiveMember& member, std::uint64_t local_offset,
                         std::size_t name_bytes) {
  const std::uint64_t offset = local_offset + shift_;
  std::array<std::uint8_t, kLocalBytes> local{};
  const bool sound = ReadExactly(source_, offset, local.data(), local.size()) &&
                     Le32(local.data()) == kLocalSignature &&
                     Le16(&local[8]) == member.method_code && Le16(&local[26]) == name_bytes;
  if (!sound) {
    // Data never starts at 0: data_offset 0 marks a local header that does not fit.
    member.data_offset = 0;
    member.note +=
        std::string(member.note.empty() ? "" : "; ") + "a damaged local header" + At(offset);
    return;
  }
  member.data_offset = offset + kLocalBytes + name_bytes + Le16(&local[28]);
}

bool ZipReader::Next(ArchiveMember& member, std::string& reason) {
  reason.clear();
  if (ended_) {
    reason = end_reason_;
    return false;
  }
  if (listed_ == entries_ && next_ >= end_) {
    End("");
    return false;
  }
  if (listed_ == kMaxArchiveMembers) {
    End("more than 65536 members: the rest not listed");
    reason = end_reason_;
    return false;
  }
  if (next_ >= end_) {
    End("the central directory lists " + std::to_string(listed_) + " of its " +
        std::to_string(entries_) + " members");
    reason = end_reason_;
    return false;
  }
  if (!ReadEntry(member, reason)) {
    End(reason);
    return false;
  }
  ++listed_;
  return true;
}

DecodeResult ZipReader::Inflate(const ArchiveMember& member, const ByteSink& sink) {
  DecodeResult result;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    result.status = DecodeStatus::NotDecoded;
    result.reason = "no memory to inflate";
    return result;
  }
  std::vector<std::uint8_t> in(16384);
  std::vector<std::uint8_t> out(16384);
  std::uint64_t offset = member.data_offset;
  std::uint64_t left = member.packed_bytes;
  for (;;) {
    if (stream.avail_in == 0 && left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), left));
      const std::size_t got =
          offset >= source_.Size() ? 0 : source_.ReadAt(offset, in.data(), want);
      offset += got;
      left = got < want ? 0 : left - got;
      stream.next_in = in.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = out.size() - stream.avail_out;
    if (produced > 0 && !sink(std::span<const std::uint8_t>(out.data(), produced))) {
      result.status = DecodeStatus::Stopped;
      break;
    }
    if (status == Z_STREAM_END)
      break;
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && left == 0) {
      result.status = DecodeStatus::Damaged;
      result.reason = "the data ends early";
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      result.status = DecodeStatus::Damaged;
      result.reason = "a damaged deflate stream";
      break;
    }
  }
  inflateEnd(&stream);
  return result;
}

DecodeResult ZipReader::Decode(const ArchiveMember& member, const ByteSink& sink) {
  DecodeResult result;
  result.status = DecodeStatus::NotDecoded;
  if (member.encrypted) {
    result.reason = "encrypted";
    return result;
  }
  if (!member.decodable) {
    const bool libarchive = member.note.find(kDecodedByLibarchive) != std::string::npos;
    result.reason = libarchive ? kDecodedByLibarchive : member.method;
    return result;
  }
  if (member.data_offset == 0) {
    result.status = DecodeStatus::Damaged;
    result.reason = "a damaged local header";
    return result;
  }
  result.reason = RefusedClaim(member.bytes, member.packed_bytes, decoded_bytes_);
  if (!result.reason.empty())
    return result;

  MemberCheck check(sink, CrcKind::Crc32, member.bytes);
  switch (member.method_code) {
    case kStored:
      result =
          CopyStored(source_, member.data_offset, member.packed_bytes, member.bytes, check.Sink());
      break;
    case kImploded:
      result = DecodeImploded(source_, member.data_offset, member.packed_bytes, member.bytes,
                              static_cast<std::uint16_t>(member.format_flags), check.Sink());
      break;
    default:
      result = Inflate(member, check.Sink());
      break;
  }
  decoded_bytes_ += check.Count();
  return check.Finish(result, member.bytes, member.stored_crc);
}

}  // namespace

bool LooksLikeZip(ByteSource& source) {
  std::array<std::uint8_t, 4> lead{};
  if (ReadExactly(source, 0, lead.data(), lead.size()) &&
      (Le32(lead.data()) == kLocalSignature || Le32(lead.data()) == kEndSignature))
    return true;
  const std::int64_t end_offset = FindEndRecord(source);
  if (end_offset < 0)
    return false;
  const Directory directory = FindDirectory(source, static_cast<std::uint64_t>(end_offset));
  return directory.fault.empty();
}

std::unique_ptr<ArchiveReader> OpenZipArchive(ByteSource& source) {
  const std::int64_t end_offset = FindEndRecord(source);
  if (end_offset < 0) {
    std::array<std::uint8_t, 4> lead{};
    if (!ReadExactly(source, 0, lead.data(), lead.size()) || Le32(lead.data()) != kLocalSignature)
      return nullptr;
    Directory none;
    none.fault = "no end-of-central-directory record: the archive is cut short";
    return std::make_unique<ZipReader>(source, none);
  }
  return std::make_unique<ZipReader>(source,
                                     FindDirectory(source, static_cast<std::uint64_t>(end_offset)));
}

}  // namespace platform::archives
