/*
 * The members of an archive a file's bytes tell, read for the record: each
 * listed from its archive's headers, decoded a piece at a time into its
 * sums (never held whole, but for an archive inside an archive, which is
 * held to be opened in turn), its stored check compared, and handed on as
 * a MemberRecord; an archive inside one is opened to three levels in all.
 * Nothing of an archive is ever written anywhere: a member's name is
 * recorded as stored and used for nothing else.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archives/archive_reader.h"
#include "platform/record/run_record.h"
#include "platform/text/content_sums.h"

namespace platform {

// Levels of archives opened: a file on a disk, one inside it and one inside that.
inline constexpr std::uint32_t kMaxArchiveDepth = 3;
// A member larger than this is summed but not opened as an archive inside.
inline constexpr std::uint64_t kMaxHeldArchiveBytes = std::uint64_t{16} << 20;

// Takes what an archive's reading finds, in order.
class MemberSink {
 public:
  virtual ~MemberSink() = default;
  virtual void Member(const MemberRecord& member) = 0;
  virtual void ArchiveEnded(const ArchiveRecord& listing) = 0;
};

class ArchiveMemberReader {
 public:
  // Which sums of each member are taken: its SHA-256, and its CRC32, MD5
  // and SHA-1 (a member's sums say has_crc32_md5_sha1 false without them).
  void SetSums(bool with_sha256, bool with_crc32_md5_sha1) {
    with_sha256_ = with_sha256;
    with_crc32_md5_sha1_ = with_crc32_md5_sha1;
  }

  // When source's bytes tell an archive, hands its members to sink (each
  // archive inside after the member that holds it) and its listing's end,
  // and gives true; false, with nothing handed, when they tell none. path
  // is the archive's DOS path on disk number disk.
  bool Read(archives::ByteSource& source, std::uint32_t disk, const std::string& path,
            MemberSink& sink);

 private:
  void ReadArchive(archives::ArchiveReader& reader, std::uint32_t disk, const std::string& path,
                   std::uint32_t depth, MemberSink& sink);
  // Decodes member into record's state and sums; its bytes are kept in
  // held when hold and they fit kMaxHeldArchiveBytes (held is empty otherwise).
  void Decode(archives::ArchiveReader& reader, const archives::ArchiveMember& member, bool hold,
              std::vector<std::uint8_t>& held, MemberRecord& record);

  ContentSummer summer_;
  bool with_sha256_ = true;
  bool with_crc32_md5_sha1_ = true;
  // The bytes of the member being opened at each level inside.
  std::array<std::vector<std::uint8_t>, kMaxArchiveDepth> held_;
  MemberRecord record_;  // its room reused
};

// A member's stored check as lower-case hexadecimal: 8 digits for a CRC-32,
// 4 for a 16-bit one; empty when the format stores none.
std::string StoredCheckText(archives::CrcKind kind, std::uint32_t check);

}  // namespace platform
