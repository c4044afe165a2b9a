/*
 * Huffman decoding of squeezed data, as ARC's method 4 and squeezed (?Q?)
 * files store it: a count of tree nodes (at most 256), each node two 16-bit
 * children (0 and up another node, -1 - value a leaf: a byte, or 256 the end
 * of the data), then the codes, taken from each byte's lowest bit first. The
 * bytes it gives still carry 90h runs: the caller expands them.
 */
#pragma once

#include <string>

#include "platform/archives/member_decoding.h"

namespace platform::archives {

// Decodes the tree and codes of in into out up to the end code or the end
// of the data; reason
// says what was wrong when it gives Bad.
StreamStatus Unsqueeze(PackedInput& in, ByteOutput& out, std::string& reason);

}  // namespace platform::archives
