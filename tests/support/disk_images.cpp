// FAT disk images made by mtools and dosfstools for tests.
#include "tests/support/disk_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/support/tool_runs.h"

namespace testing_support {

namespace {

// The tools' configuration, output and copy sources live apart from the
// tests' trees, so a tree holds only what a test puts there.
HostTree& Scratch() {
  static HostTree scratch;
  return scratch;
}

std::string MtoolsRc() {
  return Scratch().Path("mtoolsrc");
}

// What the last tool run printed.
std::string& LastToolOutput() {
  static std::string output;
  return output;
}

// An empty configuration, or drive letters for mpartition.
void WriteMtoolsRc(const std::string& text = "") {
  std::ofstream(MtoolsRc()) << text;
}

// Runs argv with the tools' fixed environment; throws with its output when it fails.
void RunTool(const std::vector<std::string>& argv) {
  if (access(MtoolsRc().c_str(), F_OK) != 0)
    WriteMtoolsRc();
  LastToolOutput() = RunProgram(
      "", argv, {"TZ=UTC", "MTOOLS_SKIP_CHECK=1", "MTOOLSRC=" + MtoolsRc(), "LC_ALL=C"});
}


// mtools' name for the volume at offset of image.
std::string MtoolsImage(const std::string& image, std::uint64_t offset) {
  return offset == 0 ? image : image + "@@" + std::to_string(offset);
}

void MakeSparseFile(const std::string& path, std::uint64_t bytes) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  if (truncate(path.c_str(), static_cast<off_t>(bytes)) != 0)
    throw std::runtime_error("cannot size " + path);
}

void FormatWithMkfs(const std::string& image, int fat_bits, const std::string& label,
                    std::uint32_t start_sector, std::uint32_t sectors) {
  std::vector<std::string> argv = {"mkfs.fat", "-F", std::to_string(fat_bits),
                                   "-s",       "1",  "--invariant"};
  if (!label.empty())
    argv.insert(argv.end(), {"-n", label});
  if (start_sector != 0) {
    argv.insert(argv.end(),
                {"-h", std::to_string(start_sector), "--offset", std::to_string(start_sector)});
  }
  argv.push_back(image);
  if (sectors != 0)
    argv.push_back(std::to_string(sectors / 2));  // in 1 KB blocks
  RunTool(argv);
}

}  // namespace

std::string MakePartitionedDisk(HostTree& tree, const std::string& name) {
  ImageContent two;
  two.label = "PARTTWO";
  two.files = {{"TWO.TXT", "2", Utc(2010, 1, 1), ""}};
  ImageContent three;
  three.label = "PARTTHREE";
  three.directories = {"DIR3"};
  return MakeHardDisk(
      tree, name, 120000,
      {{0x83, 63, 1985, 0, {}}, {0x06, 2048, 40960, 16, two}, {0x1C, 43008, 70000, 32, three}});
}

void AddToImage(const std::string& image, const ImageContent& content, std::uint64_t offset) {
  const std::string volume = MtoolsImage(image, offset);
  for (const std::string& directory : content.directories)
    RunTool({"mmd", "-i", volume, "::" + directory});
  int copied = 0;
  for (const ImageFile& file : content.files) {
    const std::string source = "source-" + std::to_string(copied++);
    std::ofstream(Scratch().Path(source), std::ios::binary) << file.content;
    if (file.time != 0)
      Scratch().SetTime(source, file.time);
    RunTool({"mcopy", "-m", "-o", "-i", volume, Scratch().Path(source), "::" + file.path});
    if (!file.attributes.empty()) {
      std::vector<std::string> argv = {"mattrib", "-i", volume};
      std::istringstream changes(file.attributes);
      for (std::string change; changes >> change;)
        argv.push_back(change);
      argv.push_back("::" + file.path);
      RunTool(argv);
    }
  }
  for (const std::string& path : content.deleted)
    RunTool({"mdel", "-i", volume, "::" + path});
}

std::string MakeFloppy(HostTree& tree, const std::string& name, int size_kb,
                       const ImageContent& content) {
  const std::string image = tree.Path(name);
  std::vector<std::string> argv = {"mformat", "-C", "-f", std::to_string(size_kb), "-i", image};
  if (!content.label.empty())
    argv.insert(argv.end(), {"-v", content.label});
  argv.push_back("::");
  RunTool(argv);
  AddToImage(image, content);
  return image;
}

std::string MakeFloppyGeometry(HostTree& tree, const std::string& name, int tracks, int heads,
                               int sectors, const ImageContent& content) {
  const std::string image = tree.Path(name);
  RunTool({"mformat", "-C", "-t", std::to_string(tracks), "-h", std::to_string(heads), "-s",
           std::to_string(sectors), "-i", image, "::"});
  AddToImage(image, content);
  return image;
}

std::string MakeFatDisk(HostTree& tree, const std::string& name, int fat_bits, int size_mb,
                        const ImageContent& content) {
  const std::string image = tree.Path(name);
  MakeSparseFile(image, static_cast<std::uint64_t>(size_mb) << 20);
  FormatWithMkfs(image, fat_bits, content.label, 0, 0);
  AddToImage(image, content);
  return image;
}

std::string MakeHardDisk(HostTree& tree, const std::string& name, std::uint32_t total_sectors,
                         const std::vector<ImagePartition>& partitions) {
  const std::string image = tree.Path(name);
  MakeSparseFile(image, static_cast<std::uint64_t>(total_sectors) * 512);
  // mpartition reaches each partition through a drive letter of the config.
  std::string config;
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    config += "drive " + std::string(1, static_cast<char>('m' + i)) + ": file=\"" + image +
              "\" partition=" + std::to_string(i + 1) + "\n";
  }
  WriteMtoolsRc(config);
  RunTool({"mpartition", "-I", "m:"});
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const ImagePartition& partition = partitions[i];
    char type[8];
    std::snprintf(type, sizeof type, "0x%02x", partition.type);
    RunTool({"mpartition", "-c", "-T", type, "-b", std::to_string(partition.start_sector), "-l",
             std::to_string(partition.sectors), std::string(1, static_cast<char>('m' + i)) + ":"});
  }
  for (const ImagePartition& partition : partitions) {
    if (partition.fat_bits == 0)
      continue;
    FormatWithMkfs(image, partition.fat_bits, partition.content.label, partition.start_sector,
                   partition.sectors);
    AddToImage(image, partition.content, static_cast<std::uint64_t>(partition.start_sector) * 512);
  }
  return image;
}

void LabelImage(const std::string& image, const std::string& label, std::uint64_t offset) {
  if (label.empty())
    RunTool({"mlabel", "-c", "-i", MtoolsImage(image, offset), "::"});
  else
    RunTool({"mlabel", "-i", MtoolsImage(image, offset), "::" + label});
}

std::vector<std::uint32_t> ImageClusters(const std::string& image, const std::string& dos_path,
                                         std::uint64_t offset) {
  RunTool({"mshowfat", "-i", MtoolsImage(image, offset), "::" + dos_path});
  // "::SUB <5-7><9>": runs of consecutive clusters in angle brackets.
  const std::string output = LastToolOutput();
  std::vector<std::uint32_t> clusters;
  for (std::size_t at = output.find('<'); at != std::string::npos; at = output.find('<', at + 1)) {
    const std::size_t close = output.find('>', at);
    const std::string run = output.substr(at + 1, close - at - 1);
    const std::size_t dash = run.find('-');
    const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(run.substr(0, dash)));
    const std::uint32_t last = dash == std::string::npos
                                   ? first
                                   : static_cast<std::uint32_t>(std::stoul(run.substr(dash + 1)));
    for (std::uint32_t cluster = first; cluster <= last; ++cluster)
      clusters.push_back(cluster);
  }
  return clusters;
}

std::string RunImageTool(const std::vector<std::string>& argv) {
  RunTool(argv);
  return LastToolOutput();
}

std::string ConvertImage(const std::string& raw, const std::string& out, const std::string& type) {
  RunTool({"dsktrans", "-itype", "raw", "-otype", type, raw, out});
  return out;
}

void MarkImdSectorBad(const std::string& path, int cylinder, int head, int sector_id) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  // The text header ends with 1Ah; then a record per track: mode,
  // cylinder, head (flags above bit 0 tell the optional maps), sector
  // count, size code, the sector numbers, the maps, then a type byte per
  // sector with its data (odd types whole, even ones one fill byte).
  std::size_t at = std::find(bytes.begin(), bytes.end(), 0x1A) - bytes.begin() + 1;
  while (at + 5 <= bytes.size()) {
    const int track_cylinder = bytes[at + 1];
    const int track_head = bytes[at + 2];
    const std::size_t count = bytes[at + 3];
    const std::size_t size = std::size_t{128} << bytes[at + 4];
    const std::size_t numbers = at + 5;
    at = numbers + count * (1 + ((track_head & 0x80) != 0) + ((track_head & 0x40) != 0));
    for (std::size_t i = 0; i < count && at < bytes.size(); ++i) {
      const std::uint8_t stored = bytes[at];
      if (track_cylinder == cylinder && (track_head & 1) == head &&
          bytes[numbers + i] == sector_id) {
        if (stored == 0 || stored > 4)
          throw std::runtime_error("sector without data or marked already in " + path);
        bytes[at] = static_cast<std::uint8_t>(stored + 4);
        WriteFileBytes(path, bytes);
        return;
      }
      at += 1 + (stored == 0 ? 0 : stored % 2 == 1 ? size : 1);
    }
  }
  throw std::runtime_error("no such sector in " + path);
}

std::vector<std::uint8_t> ImageFileBytes(const std::string& image, const std::string& dos_path,
                                         std::uint64_t offset) {
  const std::string copy = Scratch().Path("copied-out");
  RunTool({"mcopy", "-n", "-o", "-i", MtoolsImage(image, offset), "::" + dos_path, copy});
  std::vector<std::uint8_t> bytes = ReadFileBytes(copy);
  unlink(copy.c_str());
  return bytes;
}

std::uint64_t ImageFreeBytes(const std::string& image, std::uint64_t offset) {
  RunTool({"mdir", "-i", MtoolsImage(image, offset), "::"});
  // "...  1 file  1 234 bytes\n   1 456 640 bytes free": digits grouped by blanks.
  const std::string output = LastToolOutput();
  const std::size_t free_at = output.rfind(" bytes free");
  if (free_at == std::string::npos)
    throw std::runtime_error("mdir gave no free bytes:\n" + output);
  std::size_t start = output.rfind('\n', free_at);
  start = start == std::string::npos ? 0 : start + 1;
  std::string digits;
  for (std::size_t i = start; i < free_at; ++i) {
    if (output[i] >= '0' && output[i] <= '9')
      digits += output[i];
  }
  return std::stoull(digits);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in)
    throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

void PatchFileBytes(const std::string& path, std::uint64_t offset,
                    const std::vector<std::uint8_t>& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file)
    throw std::runtime_error("cannot patch " + path);
}

}  // namespace testing_support
