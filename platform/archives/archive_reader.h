/*
 * The archive formats of DOS disks that VORN reads with code of its own
 * (ZIP, LZH, ARC and PAK, ARJ, ZOO, LBR, squeezed files): an archive's bytes are
 * read through a ByteSource, its members listed from their headers in the
 * archive's order, and a member's data decoded into a sink a piece at a
 * time, never held whole. Every reader is bounded by its input: a header or
 * a code that does not fit ends the listing or the decoding with a reason,
 * and no member yields more bytes than its header claims.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform::archives {

// Random access to an archive's bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to size bytes at offset into buffer; gives the count read,
  // less than size only at the end of the source.
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) = 0;
};

// A ByteSource over bytes held by the caller, who keeps them alive.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// The check a format stores beside a member's data.
enum class CrcKind : std::uint8_t {
  None,
  Crc16,       // ARC, LZH, ZOO: polynomial 8005h reflected (A001h), start 0
  Crc16Ccitt,  // LBR: polynomial 1021h, most significant bit first, start 0
  Crc32,       // ZIP, ARJ: as zlib's crc32
  Sum16,       // squeezed files: the 16-bit sum of the decoded bytes
};

// One member as its archive's headers give it.
struct ArchiveMember {
  std::string name;                 // its path inside, bytes as stored ("DOCS\MANUAL.TXT")
  std::uint64_t packed_bytes = 0;   // its data as stored
  std::uint64_t bytes = 0;          // its decoded size, as the header claims
  std::uint32_t dos_date_time = 0;  // DOS date in the high word, time in the low; 0 unknown
  std::uint32_t method_code = 0;    // the format's own number for the method
  std::string method;               // "stored", "squeezed", "crunched", "method 4" ...
  bool decodable = false;           // whether Decode gives its bytes
  bool encrypted = false;           // garbled or encrypted: never decoded
  CrcKind crc_kind = CrcKind::None;
  std::uint32_t stored_crc = 0;
  std::uint64_t data_offset = 0;  // where its data starts in the source
  std::uint32_t format_flags =
      0;             // the format's own flags for decoding (ZIP: general-purpose bits)
  std::string note;  // what else its header says ("continues on the next volume")
};

// Takes decoded bytes a piece at a time, in order; false stops the decoding.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

enum class DecodeStatus : std::uint8_t {
  Ok,          // every byte decoded and the stored check matches
  Damaged,     // the data ends early, does not decode, or does not match its check
  NotDecoded,  // a method, or encryption, that is not decoded: no damage
  Stopped,     // the sink said stop
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  std::string reason;           // for Damaged and NotDecoded: what was wrong, in a few words
  std::uint64_t bytes_out = 0;  // bytes handed to the sink
  std::uint32_t crc = 0;        // the check of the bytes handed out, of the member's crc_kind
};

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  // The format's name: "ZIP", "LZH", "ARC", "PAK", "ARJ", "ZOO", "LBR", "squeezed".
  virtual std::string Format() const = 0;

  // The next member in the archive's order into member; false at the end,
  // with reason set ("a damaged header at byte 1234") when the listing
  // ended before the archive's own end.
  virtual bool Next(ArchiveMember& member, std::string& reason) = 0;

  // Decodes member, as Next gave it, into sink and checks its stored CRC.
  virtual DecodeResult Decode(const ArchiveMember& member, const ByteSink& sink) = 0;
};

}  // namespace platform::archives
