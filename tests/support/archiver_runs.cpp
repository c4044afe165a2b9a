// Real archivers run for tests in a folder of a HostTree; archives listed and
// decoded whole by our readers; sample contents.
#include "tests/support/archiver_runs.h"

#include <utime.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "tests/support/tool_runs.h"

namespace testing_support {

std::string RunArchiver(HostTree& tree, const std::string& folder,
                        const std::vector<std::string>& argv) {
  const std::string directory = folder.empty() ? tree.Root() : tree.Path(folder);
  std::filesystem::create_directories(directory);
  return RunProgram(directory, argv, {"TZ=UTC", "LC_ALL=C"});
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string MakeArc(HostTree& tree, const std::string& name, const std::vector<ArcFile>& files,
                    const std::string& options) {
  HostTree work;
  std::vector<std::string> argv = {"arc", "a" + options, tree.Path(name)};
  for (const ArcFile& file : files) {
    WriteHostFile(work.Path(file.name), file.content);
    argv.push_back(file.name);
  }
  RunArchiver(work, "", argv);
  return tree.Path(name);
}

std::string ExtractWithArc(const std::string& archive, const std::string& member) {
  HostTree work;
  RunArchiver(work, "", {"arc", "xo", archive, member});
  const std::vector<std::uint8_t> bytes = ReadHostFile(work.Path(member));
  return {bytes.begin(), bytes.end()};
}

using platform::archives::ArchiveReader;

std::vector<ListedMember> ListAndDecode(ArchiveReader* reader, std::string* end_reason) {
  std::vector<ListedMember> listed;
  if (reader == nullptr)
    return listed;
  ListedMember entry;
  std::string reason;
  while (reader->Next(entry.member, reason)) {
    entry.bytes.clear();
    entry.result = reader->Decode(entry.member, [&](std::span<const std::uint8_t> piece) {
      entry.bytes.insert(entry.bytes.end(), piece.begin(), piece.end());
      return true;
    });
    listed.push_back(entry);
  }
  if (end_reason != nullptr)
    *end_reason = reason;
  return listed;
}

std::string RepeatingText(std::size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line)
    text +=
        "Line " + std::to_string(line % 97) + ": the quick brown fox jumps over the lazy dog\r\n";
  text.resize(bytes);
  return text;
}

std::string NoiseBytes(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(bytes, '\0');
  for (char& byte : text)
    byte = static_cast<char>(random() & 0xFF);
  return text;
}

std::string WordMix(std::size_t bytes) {
  std::mt19937 random(7);
  const std::string words[] = {"archive ", "member ", "volume ", "DISK ", "\r\n", "0123 ", "zz "};
  std::string text;
  while (text.size() < bytes) {
    text += words[random() % 7];
    if (random() % 5 == 0)
      text += static_cast<char>('a' + random() % 26);
  }
  text.resize(bytes);
  return text;
}

const std::vector<std::string> kSampleFiles = {"REPEAT.TXT", "RANDOM.BIN", "EMPTY.DAT",
                                               "LARGE.TXT", "SUB/DEEP.TXT"};

void SampleInput(const HostTree& tree, const std::string& folder) {
  const std::string at = folder + "/";
  WriteHostFile(tree.Path(at + "REPEAT.TXT"), RepeatingText(50000));
  WriteHostFile(tree.Path(at + "RANDOM.BIN"), NoiseBytes(20000, 1));
  WriteHostFile(tree.Path(at + "EMPTY.DAT"), "");
  WriteHostFile(tree.Path(at + "LARGE.TXT"), WordMix(400000));
  WriteHostFile(tree.Path(at + "SUB/DEEP.TXT"), "deep inside\r\n");
  const utimbuf time{946684798, 946684798};
  for (const std::string& name : kSampleFiles)
    utime(tree.Path(at + name).c_str(), &time);
}

}  // namespace testing_support
