/*
 * Writing host files through descriptors: whole writes that go on after
 * EINTR, at the descriptor's offset or at one given, and the temporary
 * names a file takes beside its target. WriteAll and WriteAllAt take no
 * memory and may be called from a signal handler.
 */
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Writes all of length bytes to fd; false (errno set, EIO for a write that
// took nothing) when they did not all go.
bool WriteAll(int fd, const void* bytes, std::size_t length);
inline bool WriteAll(int fd, std::string_view bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

// The same at offset (pwrite), so a repeated write lands on the same bytes.
bool WriteAllAt(int fd, const void* bytes, std::size_t length, off_t offset);

// A name for a file on its way to name: ".NAME.XXXXXX", six random letters.
std::string TemporaryNameFor(const std::string& name);

}  // namespace platform
