/*
 * The track layout of ImageDisk files from dsktrans: every cut of a file
 * ends at its last whole track, and bytes that cannot be a track are never
 * taken for a cut.
 */
#include "platform/images/imd_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/disk_images.h"
#include "tests/support/host_tree.h"

namespace {

using namespace platform;
using testing_support::HostTree;
using End = ImdTrackLayout::End;

// A 160 KB floppy (40 tracks of 8 sectors) with a file, as dsktrans writes its IMD.
std::vector<std::uint8_t> FloppyImd(HostTree& tree) {
  testing_support::ImageContent content;
  content.files = {{"DATA.BIN", std::string(20000, 'x') + std::string(3000, 'y'), 0, ""}};
  const std::string raw = testing_support::MakeFloppy(tree, "f.img", 160, content);
  return testing_support::ReadFileBytes(
      testing_support::ConvertImage(raw, tree.Path("f.imd"), "imd"));
}

TEST(ImdTracks, EveryCutEndsAtTheLastWholeTrack) {
  HostTree tree;
  const std::vector<std::uint8_t> file = FloppyImd(tree);
  const ImdTrackLayout whole = ReadImdTracks(file);
  ASSERT_EQ(whole.end, End::Whole);
  EXPECT_EQ(whole.whole_tracks, 40u);
  EXPECT_EQ(whole.whole_bytes, file.size());

  std::vector<std::uint64_t> track_ends;
  std::uint64_t last_end = 0;
  for (std::size_t size = 0; size <= file.size(); ++size) {
    const ImdTrackLayout cut = ReadImdTracks({file.data(), size});
    ASSERT_LE(cut.whole_bytes, size);
    ASSERT_GE(cut.whole_bytes, last_end) << size;
    last_end = cut.whole_bytes;
    if (cut.end == End::Whole) {
      ASSERT_EQ(cut.whole_bytes, size);
      track_ends.push_back(size);
    } else {
      ASSERT_NE(cut.end, End::NotATrack) << size;
      ASSERT_EQ(cut.end == End::InHeader, cut.whole_bytes == 0) << size;
      ASSERT_FALSE(ImdCutDamage(cut).empty());
      ASSERT_LE(cut.track_bytes_read, cut.track_bytes);
    }
  }
  // The header's end and each of the 40 tracks'.
  EXPECT_EQ(track_ends.size(), 41u);

  const std::uint64_t second = track_ends[2];
  const ImdTrackLayout in_head = ReadImdTracks({file.data(), second + 3});
  EXPECT_EQ(ImdCutDamage(in_head), "the ImageDisk file ends inside track 2's header");
  const ImdTrackLayout in_map = ReadImdTracks({file.data(), second + 6});
  EXPECT_EQ(ImdCutDamage(in_map),
            "the ImageDisk file ends inside track 2 (cylinder 2, head 0): 0 of its 4096 bytes");
  EXPECT_EQ(ImdCutDamage(ReadImdTracks({file.data(), 10})),
            "the ImageDisk file ends inside its comment header");
}

// A track's byte that no ImageDisk file holds: the file is left to its
// decoder whole, not cut.
TEST(ImdTracks, BytesThatCannotBeATrackAreNoCut) {
  HostTree tree;
  const std::vector<std::uint8_t> file = FloppyImd(tree);
  const auto first =
      static_cast<std::size_t>(std::find(file.begin(), file.end(), 0x1A) - file.begin()) + 1;
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  for (const Case& each : {Case{"mode", 0, 6}, Case{"head", 2, 2}, Case{"size code", 4, 7},
                           Case{"record type", 5 + 8, 9}}) {
    std::vector<std::uint8_t> changed = file;
    changed[first + each.offset] = each.value;
    const ImdTrackLayout layout = ReadImdTracks(changed);
    EXPECT_EQ(layout.end, End::NotATrack) << each.what;
    EXPECT_EQ(layout.whole_bytes, first) << each.what;
    EXPECT_EQ(ImdCutDamage(layout), "") << each.what;
  }
}

}  // namespace
