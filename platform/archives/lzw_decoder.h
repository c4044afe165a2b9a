/*
 * The dynamic LZW of ARC's crunched method 8 and squashed method 9: codes
 * of 9 bits up to max_bits (12 for method 8, whose data starts with that
 * number; 13 for method 9), low bit first, read in groups of as many bytes
 * as a code has bits; a group is left at its end when the code width grows
 * or the table is cleared. Codes 0-255 are bytes, 256 clears the table and
 * 257 is the first string; a code may name the string just being made.
 */
#pragma once

#include <string>

#include "platform/archives/member_decoding.h"

namespace platform::archives {

// Decodes the codes of in into out until the data ends; reason says what
// was wrong when it gives Bad. max_bits is 9 to 13.
StreamStatus DecodeDynamicLzw(PackedInput& in, int max_bits, ByteOutput& out,
                              std::string& reason);

}  // namespace platform::archives
