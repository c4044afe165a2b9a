// Sector sources over a file descriptor and over memory.
#include "platform/images/sector_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

class FileSource final : public SectorSource {
 public:
  FileSource(int fd, std::uint64_t bytes, std::string kind)
      : fd_(fd), bytes_(bytes), kind_(std::move(kind)) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override { close(fd_); }

  std::uint64_t Bytes() const override { return bytes_; }
  std::string Kind() const override { return kind_; }

  SourceRead Read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    const std::uint64_t start = offset;
    while (size > 0) {
      const ssize_t got = pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        std::memset(buffer, 0, size);
        return {got == 0 ? SectorState::Missing : SectorState::Unreadable,
                std::max(start, offset) / SectorBytes()};
      }
      buffer += got;
      offset += static_cast<std::uint64_t>(got);
      size -= static_cast<std::size_t>(got);
    }
    return {};
  }

 private:
  int fd_;
  std::uint64_t bytes_;
  std::string kind_;
};

class MemorySource final : public SectorSource {
 public:
  MemorySource(std::vector<std::uint8_t> bytes, std::vector<SectorState> states,
               std::uint32_t sector_bytes, std::string kind, std::string file_damage)
      : bytes_(std::move(bytes)),
        states_(std::move(states)),
        sector_bytes_(sector_bytes),
        kind_(std::move(kind)),
        file_damage_(std::move(file_damage)) {
    has_damage_ = std::any_of(states_.begin(), states_.end(),
                              [](SectorState state) { return state != SectorState::Good; });
  }

  std::uint64_t Bytes() const override { return bytes_.size(); }
  std::uint32_t SectorBytes() const override { return sector_bytes_; }
  std::string Kind() const override { return kind_; }
  bool HasDamage() const override { return has_damage_; }
  std::string FileDamage() const override { return file_damage_; }

  SourceRead Read(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) override {
    const std::uint64_t inside = offset < bytes_.size() ? bytes_.size() - offset : 0;
    const std::size_t copied = static_cast<std::size_t>(std::min<std::uint64_t>(size, inside));
    // A read of nothing (a run wholly past the end) may come with no buffer.
    if (copied > 0)
      std::memcpy(buffer, bytes_.data() + offset, copied);
    if (size > copied)
      std::memset(buffer + copied, 0, size - copied);
    if (const std::optional<SourceRead> damage = DamageIn(offset, size))
      return *damage;
    if (copied < size)
      return {SectorState::Missing, (offset + copied) / sector_bytes_};
    return {};
  }

  std::optional<SourceRead> DamageIn(std::uint64_t offset, std::uint64_t size) const override {
    if (!has_damage_ || size == 0)
      return std::nullopt;
    const std::uint64_t last = std::min<std::uint64_t>((offset + size - 1) / sector_bytes_,
                                                       states_.empty() ? 0 : states_.size() - 1);
    for (std::uint64_t sector = offset / sector_bytes_; sector <= last; ++sector) {
      if (states_[sector] != SectorState::Good)
        return SourceRead{states_[sector], sector};
    }
    return std::nullopt;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<SectorState> states_;
  std::uint32_t sector_bytes_;
  std::string kind_;
  std::string file_damage_;
  bool has_damage_ = false;
};

}  // namespace

std::string SectorStateText(const SourceRead& read) {
  const std::string number = std::to_string(read.sector);
  switch (read.state) {
    case SectorState::Good:
      return "sector " + number;
    case SectorState::Bad:
      return "bad sector " + number;
    case SectorState::Missing:
      return "missing sector " + number;
    case SectorState::Unreadable:
      return "unreadable sector " + number;
  }
  return "sector " + number;
}

std::unique_ptr<SectorSource> MakeFileSource(int fd, std::uint64_t bytes, std::string kind) {
  return std::make_unique<FileSource>(fd, bytes, std::move(kind));
}

std::unique_ptr<SectorSource> MakeMemorySource(std::vector<std::uint8_t> bytes,
                                               std::vector<SectorState> states,
                                               std::uint32_t sector_bytes, std::string kind,
                                               std::string file_damage) {
  return std::make_unique<MemorySource>(std::move(bytes), std::move(states), sector_bytes,
                                        std::move(kind), std::move(file_damage));
}

}  // namespace platform
