/*
 * The name an image file is known by: its file name without the image's
 * extension and without the suffix of a compressor around it.
 */
#pragma once

#include <string_view>

namespace platform {

// file_name (no folder) without a compression suffix (".gz", ".xz", ".bz2",
// ".zip", ".7z", ".z", ".lzma", ".zst", any case) and then its extension (a
// last "." and one to four letters or digits, a letter among them): "disk1.img.gz" and
// "disk1.IMG" give "disk1", "Title v1.2 (1991)" stays whole.
std::string_view ImageFileStem(std::string_view file_name);

}  // namespace platform
