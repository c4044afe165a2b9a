/*
 * Test aids for the manifest: disk and entry records made in the test, the
 * sums of a text, a whole file's bytes, and the e2e tests' manifest checker
 * (tests/e2e/manifest_check.py) run on files.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/record/run_record.h"
#include "platform/text/content_sums.h"
#include "tests/support/dos_time.h"

namespace manifest_testing {

inline platform::ContentSums SumsOf(std::string_view content) {
  platform::ContentSummer summer;
  summer.Add(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  return summer.Finish();
}

inline platform::DiskRecord Disk(std::uint32_t number, std::string name,
                                 std::string image = "/disks/games1.img") {
  platform::DiskRecord disk;
  disk.number = number;
  disk.name = std::move(name);
  disk.letter = 'A';
  disk.identity.label = "GAMES_1";
  disk.identity.serial = 0x1A2B3C4D;
  disk.identity.oem_name = "MSDOS5.0";
  disk.identity.file_system = "FAT12";
  disk.identity.format = "1.44 MB";
  disk.identity.total_bytes = 1457664;
  disk.identity.free_bytes = 1400000;
  disk.identity.image_file = std::move(image);
  disk.image_sha256 = std::string(64, 'a');
  return disk;
}

// A file (or, with the directory bit, a directory) listed with the sums of content.
inline platform::EntryRecord File(std::uint32_t disk, std::string directory, std::string name,
                                  std::string_view content, std::uint8_t attributes = 0x20) {
  platform::EntryRecord entry;
  entry.disk = disk;
  entry.directory = std::move(directory);
  entry.entry.Name = name;
  entry.entry.Attr = attributes;
  entry.entry.Size = static_cast<std::int32_t>(content.size());
  entry.entry.Time = testing_support::PackedTime(1991, 3, 7, 9, 5, 58);
  if ((attributes & platform::kAttrDirectory) == 0)
    entry.sums = SumsOf(content);
  return entry;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs tests/e2e/manifest_check.py with arguments; its standard output.
// Throws when it reports a problem.
inline std::string RunManifestCheck(const std::string& arguments) {
  const char* source_dir = std::getenv("VORN_SOURCE_DIR");
  const std::string checker =
      std::string(source_dir != nullptr ? source_dir : ".") + "/tests/e2e/manifest_check.py";
  const std::string command = "python3 " + checker + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    throw std::runtime_error("cannot run " + command);
  std::string out;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
    out.append(chunk, got);
  if (pclose(pipe) != 0)
    throw std::runtime_error(command + " failed: " + out);
  return out;
}

}  // namespace manifest_testing
