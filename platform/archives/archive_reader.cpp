// Byte sources of archives.
#include "platform/archives/archive_reader.h"

#include <algorithm>
#include <cstring>

namespace platform::archives {

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  if (offset >= bytes_.size())
    return 0;
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(size, bytes_.size() - offset));
  if (count > 0)  // a buffer for nothing may be null
    std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

}  // namespace platform::archives
