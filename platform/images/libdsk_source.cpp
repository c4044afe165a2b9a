// Sector images through libdsk, in a decoder child.
#include "platform/images/libdsk_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/images/decoder_child.h"
#include "platform/images/imd_tracks.h"
#include "platform/images/libdsk_api.h"

namespace platform {

namespace {

constexpr std::uint8_t kGeometryFrame = 'G';
constexpr std::uint8_t kSectorsFrame = 'S';
constexpr std::uint8_t kFilledFrame = 'F';
constexpr std::uint8_t kEndFrame = 'E';
constexpr std::uint8_t kRefusalFrame = 'R';
constexpr std::uint32_t kLargestSectorBytes = 8192;
constexpr std::uint32_t kLargestRefusalText = 1024;
// Room for the frames' own bytes beside the disk's.
constexpr std::size_t kLargestAnswerBytes = kLargestSectorImageBytes * 9 / 8 + 4096;

void ReportNothing(const char*) {}
void EndNothing() {}

SectorCode CodeOf(dsk_err_t error) {
  switch (error) {
    case DSK_ERR_OK:
      return SectorCode::Present;
    case DSK_ERR_DATAERR:
      return SectorCode::CrcError;
    case DSK_ERR_NODATA:
    case DSK_ERR_NOADDR:
    case DSK_ERR_SEEKFAIL:
      return SectorCode::Missing;
    default:
      return SectorCode::Unreadable;
  }
}

bool StateOf(std::uint8_t code, SectorState& state) {
  switch (static_cast<SectorCode>(code)) {
    case SectorCode::Present:
    case SectorCode::DeletedData:
      state = SectorState::Good;
      return true;
    case SectorCode::CrcError:
      state = SectorState::Bad;
      return true;
    case SectorCode::Missing:
      state = SectorState::Missing;
      return true;
    case SectorCode::Unreadable:
      state = SectorState::Unreadable;
      return true;
  }
  return false;
}

// Whether a sector is one byte repeated.
bool Filled(const std::uint8_t* sector, std::size_t bytes) {
  return std::memcmp(sector, sector + 1, bytes - 1) == 0;
}

bool SendRefusal(RefusalCode code, const std::string& text) {
  std::vector<std::uint8_t> payload;
  PutU8(payload, static_cast<std::uint8_t>(code));
  PutText(payload, text.substr(0, kLargestRefusalText));
  return WriteFrame(kChildAnswerFd, kRefusalFrame, payload);
}

// The decoder child's work: the image at descriptor 4 through libdsk's
// driver, answered in frames. The driver is never closed, so nothing is
// written back.
int DecodeSectorImage(const std::string& driver) {
  std::string problem;
  const LibdskApi* dsk = Libdsk(problem);
  if (dsk == nullptr) {
    SendRefusal(RefusalCode::NoLibrary, problem);
    return 0;
  }
  dsk->dsk_reportfunc_set(ReportNothing, EndNothing);
  DSK_PDRIVER disk = nullptr;
  const dsk_err_t opened =
      dsk->dsk_open(&disk, ChildImagePath().c_str(), driver.c_str(), nullptr);
  if (opened != DSK_ERR_OK) {
    // libdsk's words for a system error are errno's, which tell nothing here.
    SendRefusal(RefusalCode::NotOpened,
                opened == DSK_ERR_SYSERR ? "" : dsk->dsk_strerror(opened));
    return 0;
  }
  dsk->dsk_set_retry(disk, 1);
  DSK_GEOMETRY geometry{};
  if (dsk->dsk_getgeom(disk, &geometry) != DSK_ERR_OK) {
    SendRefusal(RefusalCode::NoGeometry, "");
    return 0;
  }
  std::vector<std::uint8_t> payload;
  for (const unsigned value : {static_cast<unsigned>(geometry.dg_cylinders),
                               static_cast<unsigned>(geometry.dg_heads),
                               static_cast<unsigned>(geometry.dg_sectors),
                               static_cast<unsigned>(geometry.dg_secsize)})
    PutU32(payload, value);
  if (!WriteFrame(kChildAnswerFd, kGeometryFrame, payload))
    return 1;
  const std::uint64_t per_track = geometry.dg_sectors;
  const std::uint64_t sectors = std::uint64_t{geometry.dg_cylinders} * geometry.dg_heads * per_track;
  if (geometry.dg_secsize == 0 || geometry.dg_secsize > kLargestSectorBytes ||
      sectors * geometry.dg_secsize > kLargestSectorImageBytes || sectors == 0)
    return 0;
  const std::size_t sector_bytes = geometry.dg_secsize;
  std::vector<std::uint8_t> data(per_track * sector_bytes);
  std::vector<std::uint8_t> codes(per_track);
  for (std::uint64_t first = 0; first < sectors; first += per_track) {
    for (std::uint64_t i = 0; i < per_track; ++i) {
      codes[i] = static_cast<std::uint8_t>(CodeOf(dsk->dsk_lread(
          disk, &geometry, data.data() + i * sector_bytes, static_cast<dsk_lsect_t>(first + i))));
    }
    // The track in runs of filled sectors and of others.
    for (std::uint64_t run = 0; run < per_track;) {
      const bool filled = Filled(data.data() + run * sector_bytes, sector_bytes);
      std::uint64_t end = run + 1;
      while (end < per_track && Filled(data.data() + end * sector_bytes, sector_bytes) == filled)
        ++end;
      payload.clear();
      PutU32(payload, static_cast<std::uint32_t>(first + run));
      PutU32(payload, static_cast<std::uint32_t>(end - run));
      payload.insert(payload.end(), codes.begin() + static_cast<std::ptrdiff_t>(run),
                     codes.begin() + static_cast<std::ptrdiff_t>(end));
      for (std::uint64_t i = run; i < end; ++i) {
        const std::uint8_t* sector = data.data() + i * sector_bytes;
        payload.insert(payload.end(), sector, sector + (filled ? 1 : sector_bytes));
      }
      if (!WriteFrame(kChildAnswerFd, filled ? kFilledFrame : kSectorsFrame, payload))
        return 1;
      run = end;
    }
  }
  payload.clear();
  PutU32(payload, static_cast<std::uint32_t>(sectors));
  return WriteFrame(kChildAnswerFd, kEndFrame, payload) ? 0 : 1;
}

// In the decoding server: libdsk loaded once for every child it forks.
void LoadLibdsk() {
  std::string problem;
  Libdsk(problem);
}

SectorAnswer Nonsense(std::string what) {
  SectorAnswer answer;
  answer.outcome = SectorAnswer::Outcome::Nonsense;
  answer.text = std::move(what);
  return answer;
}

}  // namespace

SectorAnswer ParseSectorAnswer(std::span<const std::uint8_t> bytes) {
  FrameCursor frames(bytes);
  std::uint8_t type = 0;
  std::span<const std::uint8_t> payload;
  if (!frames.Next(type, payload))
    return Nonsense(frames.Whole() ? "it answered nothing" : "its answer ends inside a frame");
  SectorAnswer answer;
  if (type == kRefusalFrame) {
    PayloadReader reader(payload);
    std::uint8_t code = 0;
    if (!reader.U8(code) || !reader.Text(answer.text, kLargestRefusalText) || !reader.AtEnd() ||
        code < static_cast<std::uint8_t>(RefusalCode::NotOpened) ||
        code > static_cast<std::uint8_t>(RefusalCode::NoLibrary))
      return Nonsense("its refusal is no refusal");
    answer.outcome = SectorAnswer::Outcome::Refused;
    answer.refusal = static_cast<RefusalCode>(code);
    return answer;
  }
  if (type != kGeometryFrame)
    return Nonsense("its answer starts with no geometry");
  PayloadReader geometry(payload);
  std::uint32_t cylinders = 0, heads = 0, per_track = 0, sector_bytes = 0;
  if (!geometry.U32(cylinders) || !geometry.U32(heads) || !geometry.U32(per_track) ||
      !geometry.U32(sector_bytes) || !geometry.AtEnd())
    return Nonsense("its geometry is " + std::to_string(payload.size()) + " bytes, not 16");
  if (sector_bytes == 0) {
    answer.outcome = SectorAnswer::Outcome::Refused;
    answer.refusal = RefusalCode::NoGeometry;
    return answer;
  }
  const std::uint64_t sectors = std::uint64_t{cylinders} * heads * per_track;
  // Each factor fits 32 bits: the product is checked part by part.
  const bool huge = std::uint64_t{cylinders} * heads > kLargestSectorImageBytes ||
                    sectors > kLargestSectorImageBytes;
  const std::uint64_t disk_bytes = huge ? 0 : sectors * sector_bytes;
  if (huge || disk_bytes == 0 || disk_bytes > kLargestSectorImageBytes ||
      sector_bytes > kLargestSectorBytes) {
    answer.outcome = SectorAnswer::Outcome::TooLarge;
    answer.text = huge ? "of " + std::to_string(cylinders) + " cylinders, " +
                             std::to_string(heads) + " heads and " + std::to_string(per_track) +
                             " sectors a track"
                       : "of " + std::to_string(disk_bytes) + " bytes";
    return answer;
  }
  answer.sector_bytes = sector_bytes;
  answer.bytes.assign(disk_bytes, 0);
  answer.states.assign(sectors, SectorState::Unreadable);
  std::uint64_t next = 0;
  while (frames.Next(type, payload)) {
    PayloadReader reader(payload);
    if (type == kEndFrame) {
      std::uint32_t count = 0;
      if (!reader.U32(count) || !reader.AtEnd() || count != sectors || next != sectors)
        return Nonsense("it ended after " + std::to_string(next) + " of " +
                        std::to_string(sectors) + " sectors");
      if (frames.Next(type, payload) || !frames.Whole())
        return Nonsense("it answered more after its end");
      answer.outcome = SectorAnswer::Outcome::Disk;
      return answer;
    }
    if (type != kSectorsFrame && type != kFilledFrame)
      return Nonsense("it answered a frame of an unknown type " + std::to_string(type));
    const bool filled = type == kFilledFrame;
    const std::uint32_t bytes_each = filled ? 1 : sector_bytes;
    std::uint32_t first = 0, count = 0;
    std::span<const std::uint8_t> codes, data;
    if (!reader.U32(first) || !reader.U32(count))
      return Nonsense("a run of its sectors is cut short");
    if (first != next || count == 0 || count > sectors - next)
      return Nonsense("it sent sectors " + std::to_string(first) + " to " +
                      std::to_string(std::uint64_t{first} + count) + " where " +
                      std::to_string(next) + " came next of " + std::to_string(sectors));
    if (!reader.Bytes(count, codes) || !reader.Bytes(std::size_t{count} * bytes_each, data) ||
        !reader.AtEnd())
      return Nonsense(std::string("a run of ") + std::to_string(count) +
                      (filled ? " filled" : "") + " sectors is " +
                      std::to_string(payload.size()) + " bytes, not " +
                      std::to_string(8 + std::uint64_t{count} * (bytes_each + 1)));
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!StateOf(codes[i], answer.states[next + i]))
        return Nonsense("sector " + std::to_string(next + i) + " has the unknown state " +
                        std::to_string(codes[i]));
    }
    if (filled) {
      for (std::uint32_t i = 0; i < count; ++i)
        std::memset(answer.bytes.data() + (next + i) * sector_bytes, data[i], sector_bytes);
    } else {
      std::memcpy(answer.bytes.data() + next * sector_bytes, data.data(), data.size());
    }
    next += count;
  }
  return Nonsense(frames.Whole() ? "its answer ends after " + std::to_string(next) + " of " +
                                       std::to_string(sectors) + " sectors"
                                 : "its answer ends inside a frame");
}

std::unique_ptr<SectorSource> OpenLibdskImage(const std::string& path, const std::string& driver,
                                              const std::string& kind, std::string& reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat file_stat {};
  if (fd < 0 || fstat(fd, &file_stat) != 0) {
    reason = "a " + kind + " image that cannot be read (" + std::strerror(errno) + ")";
    if (fd >= 0)
      close(fd);
    return nullptr;
  }
  const auto file_bytes = static_cast<std::uint64_t>(file_stat.st_size);
  if (file_bytes > kLargestSectorImageFileBytes) {
    close(fd);
    reason = "a " + kind + " image file of " + std::to_string(file_bytes) +
             " bytes, more than a floppy disk's image takes";
    return nullptr;
  }
  std::string copy_reason;
  // An ImageDisk file cut inside a track is read up to its last whole track.
  std::string cut;
  const int copy = SealedCopyOfFile(
      fd, driver == "imd" ? ImdReadableBytes(fd, file_bytes, cut) : file_bytes, copy_reason);
  close(fd);
  if (copy < 0) {
    reason = "a " + kind + " image that " + copy_reason;
    return nullptr;
  }
  DecoderChild child;
  std::string start_reason;
  ChildLimits limits;
  limits.answer_file_bytes = kLargestAnswerBytes;
  const bool started = child.StartServed(copy, limits, ServedWork{&LoadLibdsk, &DecodeSectorImage},
                                         driver, start_reason);
  close(copy);
  if (!started) {
    reason = "a " + kind + " image that VORN " + start_reason;
    return nullptr;
  }
  std::span<const std::uint8_t> bytes;
  const bool whole = child.TakeAnswer(bytes);
  const std::string failure = child.Finish(!whole);
  const std::string said = child.FirstErrorLine();
  if (!failure.empty()) {
    reason = "a damaged " + kind + " image (its decoder failed: " + failure + ")";
    return nullptr;
  }
  SectorAnswer answer = ParseSectorAnswer(bytes);
  switch (answer.outcome) {
    case SectorAnswer::Outcome::Disk:
      break;
    case SectorAnswer::Outcome::Refused:
      if (!cut.empty()) {
        reason = "a damaged " + kind + " image (" + cut + ")";
      } else if (answer.refusal == RefusalCode::NoGeometry) {
        reason = "a " + kind + " image without a PC disk's boot sector";
      } else if (answer.refusal == RefusalCode::NoLibrary) {
        reason = "a " + kind + " image that VORN cannot read: " + answer.text;
      } else {
        const std::string words = !said.empty()           ? said
                                  : !answer.text.empty() ? answer.text
                                                         : "its decoder stopped without saying why";
        reason = "a damaged " + kind + " image (" + words + ")";
      }
      return nullptr;
    case SectorAnswer::Outcome::TooLarge:
      reason = "a " + kind + " image " + answer.text + ", more than a floppy disk holds";
      return nullptr;
    case SectorAnswer::Outcome::Nonsense:
      reason = "a damaged " + kind + " image (its decoder failed: " + answer.text + ")";
      return nullptr;
  }
  return MakeMemorySource(std::move(answer.bytes), std::move(answer.states), answer.sector_bytes,
                          kind, cut);
}

}  // namespace platform
