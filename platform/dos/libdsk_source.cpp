// Sector images through libdsk.
#include "platform/dos/libdsk_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

// libdsk.h uses size_t without including its header.
#include <libdsk.h>

namespace platform {

namespace {

// Loads a whole floppy image into memory through libdsk. OpenLibdskImage silences the library,
// opens the image, takes the geometry from it, checks the size and then reads each logical sector,
// noting how that went. The bytes and the states, one per sector, go to MakeMemorySource together.
// Two guard objects restore standard error and close the driver on every way out.
void ReportNothing(const char*) {}
void EndNothing() {}

// Some of libdsk's drivers tell of what they reject on standard error; it
// is kept quiet while a disk is read, as the reason comes with the refusal.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirected only when the old descriptor was saved, as it could not be put back otherwise.
    if (saved_ >= 0 && null >= 0)
      dup2(null, STDERR_FILENO);
    if (null >= 0)
      close(null);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }

 private:
  int saved_;
};

SectorState StateOf(dsk_err_t error) {
  switch (error) {
    case DSK_ERR_OK:
      return SectorState::Good;
    case DSK_ERR_DATAERR:
      return SectorState::Bad;
    case DSK_ERR_NODATA:
    case DSK_ERR_NOADDR:
    case DSK_ERR_SEEKFAIL:
      return SectorState::Missing;
    default:
      return SectorState::Unreadable;
  }
}

// Closes a libdsk driver when it goes.
struct DriverCloser {
  DSK_PDRIVER driver = nullptr;
  ~DriverCloser() {
    if (driver != nullptr)
      dsk_close(&driver);
  }
};

}  // namespace

std::unique_ptr<SectorSource> OpenLibdskImage(const std::string& path, const std::string& driver,
                                              const std::string& kind, std::string& reason) {
  // libdsk would tell its progress on the terminal.
  dsk_reportfunc_set(ReportNothing, EndNothing);
  const QuietStandardError quiet;
  // Declared after quiet and so destroyed before it: the driver closes while standard error is
  // still silenced.
  DriverCloser disk;
  const dsk_err_t opened = dsk_open(&disk.driver, path.c_str(), driver.c_str(), nullptr);
  if (opened != DSK_ERR_OK) {
    disk.driver = nullptr;
    reason = "a damaged " + kind + " image (" + dsk_strerror(opened) + ")";
    return nullptr;
  }
  dsk_set_retry(disk.driver, 1);
  DSK_GEOMETRY geometry{};
  if (dsk_getgeom(disk.driver, &geometry) != DSK_ERR_OK || geometry.dg_secsize == 0) {
    reason = "a " + kind + " image without a PC disk's boot sector";
    return nullptr;
  }
  // Widened before multiplying. 80 cylinders, 2 heads and 18 sectors give 2880 sectors, at 512
  // bytes each 1474560 bytes.
  const std::uint64_t sectors =
      static_cast<std::uint64_t>(geometry.dg_cylinders) * geometry.dg_heads * geometry.dg_sectors;
  const std::uint64_t bytes = sectors * geometry.dg_secsize;
  if (bytes == 0 || bytes > kLargestSectorImageBytes || geometry.dg_secsize > 8192) {
    reason = "a " + kind + " image of " + std::to_string(bytes) +
             " bytes, more than a floppy disk holds";
    return nullptr;
  }
  std::vector<std::uint8_t> data(bytes);
  std::vector<SectorState> states(sectors, SectorState::Good);
  for (std::uint64_t sector = 0; sector < sectors; ++sector) {
    // A sector that fails does not end the load; only its state tells that its bytes in data are
    // not to be relied on.
    states[sector] =
        StateOf(dsk_lread(disk.driver, &geometry, data.data() + sector * geometry.dg_secsize,
                          static_cast<dsk_lsect_t>(sector)));
  }
  return MakeMemorySource(std::move(data), std::move(states),
                          static_cast<std::uint32_t>(geometry.dg_secsize), kind);
}

}  // namespace platform
