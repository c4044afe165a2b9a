/*
 * Test support: archives made by the real archivers (arj, zip, lha ...)
 * run in a HostTree's folder, with TZ=UTC, LC_ALL=C and no terminal input,
 * so they never wait for an answer. Any failure throws std::runtime_error
 * with the command and its output.
 *
 *   testing_support::HostTree tree;
 *   WriteHostFile(tree.Path("in/A.TXT"), "hello");
 *   RunArchiver(tree, "in", {"arj", "a", "-m1", "../a.arj", "A.TXT"});
 *   std::vector<std::uint8_t> bytes = ReadHostFile(tree.Path("a.arj"));
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/host_tree.h"

namespace testing_support {

// Runs argv in tree.Path(folder) (the root for ""); gives its output.
std::string RunArchiver(HostTree& tree, const std::string& folder,
                        const std::vector<std::string>& argv);

// Writes bytes to path, making its parent folders.
void WriteHostFile(const std::string& path, const std::string& bytes);

// The whole of the file at path; throws when it cannot be read.
std::vector<std::uint8_t> ReadHostFile(const std::string& path);

}  // namespace testing_support
