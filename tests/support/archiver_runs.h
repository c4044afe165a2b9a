/*
 * Test support for the archive readers: archives made by the real
 * archivers (arj, zip, lha, arc ...) run in a HostTree's folder with
 * TZ=UTC, LC_ALL=C and no terminal input, so they never wait for an
 * answer; every member of an archive as a reader of ours lists and decodes
 * it; sample contents that every method packs differently. Any failure of
 * a tool throws std::runtime_error with the command and its output.
 *
 *   testing_support::HostTree tree;
 *   WriteHostFile(tree.Path("in/A.TXT"), "hello");
 *   RunArchiver(tree, "in", {"arj", "a", "-m1", "../a.arj", "A.TXT"});
 *   std::vector<std::uint8_t> bytes = ReadHostFile(tree.Path("a.arj"));
 *   std::string arc = MakeArc(tree, "t.arc", {{"a.txt", text}}, "q");
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archives/archive_reader.h"
#include "tests/support/host_tree.h"

namespace testing_support {

// Runs argv in tree.Path(folder) (the root for ""); gives its output.
std::string RunArchiver(HostTree& tree, const std::string& folder,
                        const std::vector<std::string>& argv);

// Writes bytes to path, making its parent folders.
void WriteHostFile(const std::string& path, const std::string& bytes);

// The whole of the file at path; throws when it cannot be read.
std::vector<std::uint8_t> ReadHostFile(const std::string& path);

// A file to put into an ARC archive, in the order given.
struct ArcFile {
  std::string name;  // a plain file name: "a.txt"
  std::string content;
};

// Makes tree.Path(name) with `arc a<options>` ("s" stores, "q" squashes in
// place of crunching) holding files. Its path.
std::string MakeArc(HostTree& tree, const std::string& name, const std::vector<ArcFile>& files,
                    const std::string& options = "");

// The bytes of member as `arc x` extracts it from archive.
std::string ExtractWithArc(const std::string& archive, const std::string& member);

struct ListedMember {
  platform::archives::ArchiveMember member;
  platform::archives::DecodeResult result;
  std::vector<std::uint8_t> bytes;  // as decoded

  std::string Text() const { return {bytes.begin(), bytes.end()}; }
};

// Lists and decodes every member of reader (none when it is nullptr);
// end_reason gets what Next said at the end.
std::vector<ListedMember> ListAndDecode(platform::archives::ArchiveReader* reader,
                                        std::string* end_reason = nullptr);

// Text that repeats its lines.
std::string RepeatingText(std::size_t bytes);
// Bytes of a seeded generator: they do not pack.
std::string NoiseBytes(std::size_t bytes, unsigned seed);
// Words with some noise between, so matches of every distance occur.
std::string WordMix(std::size_t bytes);

// The files every archiver's table packs, as paths below the folder
// SampleInput fills: repetitive text, noise, an empty file, a large text
// and one in a subfolder.
extern const std::vector<std::string> kSampleFiles;
// Writes kSampleFiles below folder of tree, each dated 1999-12-31 23:59:58 UTC.
void SampleInput(const HostTree& tree, const std::string& folder);

}  // namespace testing_support
