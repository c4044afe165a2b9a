/*
 * Test support: ARC archives made by the real arc tool (Debian's arc 5.21)
 * in a HostTree, and members taken out again by it, each run in a scratch
 * folder of its own with TZ=UTC and LC_ALL=C.
 *
 *   testing_support::HostTree tree;
 *   std::string archive = MakeArc(tree, "t.arc", {{"a.txt", text}}, "q");
 *   std::string bytes = ExtractWithArc(archive, "a.txt");
 *
 * Any failure throws std::runtime_error with the command and its output.
 */
#pragma once

#include <string>
#include <vector>

#include "tests/support/host_tree.h"

namespace testing_support {

// A file to put into an archive, in the order given.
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

// The whole of the file at path.
std::string ReadWholeFile(const std::string& path);

}  // namespace testing_support
