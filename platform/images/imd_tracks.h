/*
 * The track layout of an ImageDisk file, read without decoding a sector:
 * the comment header up to its 1Ah, then each track in turn: its mode,
 * cylinder, head, sector count and size code, its sector numbering map,
 * the cylinder and head maps that bits 7 and 6 of its head byte announce,
 * and a record for each sector (a type byte, then the sector's bytes, one
 * byte when compressed, none when the sector could not be read). It finds
 * where the last whole track ends, so a file cut short is read as far as
 * its whole tracks go. Every read is bounded by the bytes given.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Where an ImageDisk file's tracks end.
struct ImdTrackLayout {
  enum class End {
    Whole,      // the file ends where a track ends (or after its header, with no track)
    InHeader,   // the file ends before the comment header's 1Ah
    InTrack,    // the file ends inside a track
    NotATrack,  // a track's bytes cannot be a track (a mode, size code or record type unknown)
  };
  End end = End::Whole;
  // The bytes up to the end of the last whole track (the header's end when
  // no track is whole; 0 when the header has no end).
  std::uint64_t whole_bytes = 0;
  std::uint32_t whole_tracks = 0;
  // Of the track the file ends inside: whether its five head bytes are in
  // the file, its cylinder and head, its sectors' bytes (as they would be
  // read) and how many of them its whole sector records hold.
  bool track_head_read = false;
  std::uint8_t cylinder = 0;
  std::uint8_t head = 0;
  std::uint64_t track_bytes = 0;
  std::uint64_t track_bytes_read = 0;
};

// Reads the layout of the ImageDisk file whose bytes are file.
ImdTrackLayout ReadImdTracks(std::span<const std::uint8_t> file);

// The words for a file that ends inside its header or a track ("the
// ImageDisk file ends inside track 5 (cylinder 2, head 1): 4608 of its
// 9216 bytes"); empty for any other end.
std::string ImdCutDamage(const ImdTrackLayout& layout);

// How many of the first file_bytes bytes of the ImageDisk file open as fd
// a decoder should be given: all of them, or those of its whole tracks when
// the file ends inside a track (damage then says where), or none when it
// ends inside its header.
std::uint64_t ImdReadableBytes(int fd, std::uint64_t file_bytes, std::string& damage);

}  // namespace platform
