// Video adapter detection per machine profile, the processor probe, the
// cursor start-up and the two checks InitWindows applies.
#include "toolkit/video_detection.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/machine/machine.h"
#include "platform/pc/console.h"
#include "platform/pc/memory.h"
#include "platform/pc/video_bios.h"
#include "tests/support/test_machine.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/screen_surface.h"
#include "toolkit/window_stack.h"

namespace toolkit {
namespace {

using platform::VideoAdapter;

void SetBiosMode(std::uint8_t mode) {
  platform::Registers regs;
  regs.ax = platform::MakeWord(0x00, mode);
  platform::Int10(regs);
}

struct DetectionCase {
  const char* name;
  VideoAdapter adapter;
  int rows;
  std::optional<std::uint8_t> mode;  // set through the BIOS before detection
  std::optional<std::uint8_t> model_byte;
  std::uint8_t adapter_code, last_page;
  bool snow;
  std::uint16_t segment;
  std::uint8_t screen_rows, columns;
};

TEST(DetectVideo, FindsEachAdaptersPagesSegmentSnowAndRows) {
  const DetectionCase cases[] = {
      {"CGA 40 columns", VideoAdapter::Cga, 25, 1, {}, 2, 7, false, 0xB800, 25, 40},
      {"CGA 80 columns", VideoAdapter::Cga, 25, {}, {}, 2, 3, true, 0xB800, 25, 80},
      {"PCjr", VideoAdapter::Cga, 25, {}, 0xFD, 2, 3, false, 0xB800, 25, 80},
      {"Convertible", VideoAdapter::Cga, 25, {}, 0xF9, 2, 3, false, 0xB800, 25, 80},
      {"Convertible mode 7", VideoAdapter::Mda, 25, {}, 0xF9, 1, 3, false, 0xB000, 25, 80},
      {"MDA mode 7", VideoAdapter::Mda, 25, {}, {}, 1, 0, false, 0xB000, 25, 80},
      {"EGA", VideoAdapter::Ega, 25, {}, {}, 4, 7, false, 0xB800, 25, 80},
      {"EGA 43 rows", VideoAdapter::Ega, 43, {}, {}, 4, 7, false, 0xB800, 43, 80},
      {"VGA", VideoAdapter::Vga, 25, {}, {}, 8, 7, false, 0xB800, 25, 80},
      {"VGA 50 rows", VideoAdapter::Vga, 50, {}, {}, 8, 7, false, 0xB800, 50, 80},
      {"MCGA", VideoAdapter::Mcga, 25, {}, {}, 0x0C, 7, false, 0xB800, 25, 80},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MachineConfig config;
    config.adapter = c.adapter;
    config.rows = c.rows;
    config.model_byte = c.model_byte;
    testing_support::FreshMachine(config);
    if (c.mode)
      SetBiosMode(*c.mode);
    InitVideo();
    EXPECT_EQ(Video.ActiveAdapter, c.adapter_code);
    EXPECT_EQ(Video.LastPage, c.last_page);
    EXPECT_EQ(CurrentScreen.SnowCheck, c.snow);
    EXPECT_EQ(Video.VideoSegment, c.segment);
    EXPECT_EQ(Video.PageZeroSegment, c.segment);
    EXPECT_EQ(CurrentScreen.Buffer, (platform::FarAddress{0, c.segment}));
    EXPECT_EQ(CurrentScreen.Rows, c.screen_rows);
    EXPECT_EQ(CurrentScreen.Columns, c.columns);
    EXPECT_EQ(CurrentScreen.Size, c.screen_rows * c.columns * 2);
    EXPECT_EQ(CurrentScreen.OutputPosition, 0);
  }
}

TEST(DetectVideo, AnEgaThatIsNotTheActiveDisplayLeavesTheFirstGuess) {
  platform::MachineConfig config;
  config.adapter = VideoAdapter::Ega;
  config.rows = 43;
  testing_support::FreshMachine(config);
  const std::uint8_t info = platform::PeekByte(0x40, platform::kBiosEgaInfo);
  platform::PokeByte(0x40, platform::kBiosEgaInfo, info | 0x08);
  InitVideo();
  EXPECT_EQ(Video.ActiveAdapter, 2);
  EXPECT_EQ(Video.LastPage, 3);
  EXPECT_TRUE(CurrentScreen.SnowCheck);
  EXPECT_EQ(CurrentScreen.Rows, 25);  // the EGA's row count is not the active display's
}

TEST(DetectVideo, VgaTurnsTheBiosCursorEmulationOn) {
  testing_support::FreshMachine({});
  platform::pc_state.bios.cursor_emulation = false;
  InitVideo();
  EXPECT_TRUE(Video.DisplayCombinationPresent);
  EXPECT_TRUE(platform::pc_state.bios.cursor_emulation);
}

// A 3270 PC's configuration table ends detection unless its byte 2 is FFh,
// which describes no display: then the display combination service decides.
TEST(DetectVideo, A3270TableWithByte2FFhFallsThroughToTheDisplayCombination) {
  struct Case {
    std::uint8_t byte2, byte6;
    bool combination_asked;
    std::uint8_t adapter_code, last_page;
    bool snow;
  };
  const Case cases[] = {
      {0xFF, 0x04, true, 8, 7, false},   // on to the VGA's display combination
      {0x00, 0x04, false, 2, 0, false},  // the table decides: no pages, no snow
      {0x01, 0x04, false, 2, 3, false},
      {0x01, 0x00, false, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte 2 " << int(c.byte2) << ", byte 6 " << int(c.byte6));
    testing_support::FreshMachine({});  // a VGA
    platform::pc_state.bios.pc3270_table_segment = 0x2000;
    platform::pc_state.bios.pc3270_table_offset = 0x0010;
    platform::PokeByte(0x2000, 0x0012, c.byte2);
    platform::PokeByte(0x2000, 0x0016, c.byte6);
    InitVideo();
    EXPECT_EQ(Video.DisplayCombinationPresent, c.combination_asked);
    EXPECT_EQ(Video.ActiveAdapter, c.adapter_code);
    EXPECT_EQ(Video.LastPage, c.last_page);
    EXPECT_EQ(CurrentScreen.SnowCheck, c.snow);
  }
}

TEST(DetectVideo, CursorShapesFollowTheAdapterAndTheRows) {
  struct Case {
    const char* name;
    VideoAdapter adapter;
    int rows;
    std::uint16_t startup_type;  // cursor type in the BIOS data at start-up
    std::uint16_t startup, normal;
    std::optional<bool> emulation_off_bit;  // bit 0 of 0040:0087 afterwards (EGA)
  };
  const Case cases[] = {
      {"CGA", VideoAdapter::Cga, 25, 0x0607, 0x0607, 0x0607, {}},
      {"MDA with a CGA-style cursor", VideoAdapter::Mda, 25, 0x0607, 0x0B0C, 0x0B0C, {}},
      {"MDA", VideoAdapter::Mda, 25, 0x0B0D, 0x0B0D, 0x0B0C, {}},
      {"EGA 25 rows", VideoAdapter::Ega, 25, 0x0607, 0x0607, 0x0607, false},
      {"EGA 43 rows", VideoAdapter::Ega, 43, 0x0607, 0x0607, 0x0600, true},  // 8-line font
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MachineConfig config;
    config.adapter = c.adapter;
    config.rows = c.rows;
    testing_support::FreshMachine(config);
    platform::PokeWord(0x40, platform::kBiosCursorType, c.startup_type);
    if (c.emulation_off_bit) {
      const std::uint8_t info = platform::PeekByte(0x40, platform::kBiosEgaInfo);
      platform::PokeByte(0x40, platform::kBiosEgaInfo, *c.emulation_off_bit ? info & ~1 : info | 1);
    }
    InitVideo();
    EXPECT_EQ(Video.StartupCursor, c.startup);
    EXPECT_EQ(Video.NormalCursor, c.normal);
    if (c.emulation_off_bit) {
      EXPECT_EQ((platform::PeekByte(0x40, platform::kBiosEgaInfo) & 1) != 0, *c.emulation_off_bit);
    }
  }
}

TEST(DetectProcessor, TellsTheFourClassesApart) {
  for (std::uint8_t processor_class = 0; processor_class <= 3; ++processor_class) {
    platform::MachineConfig config;
    config.processor_class = processor_class;
    testing_support::FreshMachine(config);
    InitVideo();
    EXPECT_EQ(Video.ProcessorClass, processor_class);
  }
}

TEST(NormaliseCursor, MakesAHiddenStartupCursorNormalAndKeepsAVisibleOne) {
  struct Case {
    std::uint16_t startup, expected;
  };
  const Case cases[] = {{0x2607, 0x0607}, {0x0007, 0x0007}, {0x0607, 0x0607}, {0x0708, 0x0607}};
  for (const Case& c : cases) {
    testing_support::FreshMachine({});
    platform::PokeWord(0x40, platform::kBiosCursorType, c.startup);
    InitVideo();
    SetCursorShape(0x2000);  // whatever the program found later, start-up restores first
    NormaliseCursor();
    EXPECT_EQ(GetCursorShape(), c.expected) << std::hex << c.startup;
  }
}

TEST(CheckZenithRom, InitWindowsTurnsSnowCheckingOffOnAZenithCga) {
  for (bool zenith : {false, true}) {
    SCOPED_TRACE(zenith ? "Zenith" : "IBM");
    platform::MachineConfig config;
    config.adapter = VideoAdapter::Cga;
    config.zenith_rom = zenith;
    toolkit_testing::StartWindows(config);
    EXPECT_EQ(CurrentScreen.SnowCheck, !zenith);
    EXPECT_EQ(Video.SnowDetected, !zenith);
    EXPECT_EQ(platform::CheckSnow(), !zenith);
    EXPECT_EQ(WorkingPage.WindowTable[0].Screen.SnowCheck, !zenith);
  }
}

TEST(DetectShadowBuffer, SendsOutputToTheMultitaskersBuffer) {
  platform::MachineConfig config;
  config.adapter = VideoAdapter::Cga;
  config.shadow_buffer = true;
  toolkit_testing::StartWindows(config);
  EXPECT_TRUE(Video.ShadowBufferInUse);
  EXPECT_EQ(CurrentScreen.Buffer, (platform::FarAddress{0, platform::kShadowBufferSegment}));
  EXPECT_EQ(Video.PageZeroSegment, platform::kShadowBufferSegment);
  EXPECT_FALSE(CurrentScreen.SnowCheck);
  EXPECT_FALSE(platform::DirectVideo());
  EXPECT_EQ(testing_support::CellAttr(1, 1, platform::kShadowBufferSegment), 0x1F);

  // With the check switched off, the buffer is not looked for.
  testing_support::FreshMachine(config);
  InitVideo();
  Video.CheckShadowBuffer = false;
  InitWindows(0x1F, true);
  EXPECT_FALSE(Video.ShadowBufferInUse);
  EXPECT_EQ(CurrentScreen.Buffer.segment, 0xB800);
  EXPECT_TRUE(platform::DirectVideo());
}

}  // namespace
}  // namespace toolkit
