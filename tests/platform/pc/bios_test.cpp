/*
 * The ROM BIOS per machine profile: BIOS data and ROM bytes at reset, the
 * INT 10h answers the toolkit's detection relies on, mode and font changes,
 * cursor and page services, the status port and the interrupt flag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/machine/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/video_bios.h"
#include "tests/support/test_machine.h"

namespace platform {
namespace {

using testing_support::Profile;

std::uint8_t Bda(std::uint16_t offset) {
  return PeekByte(kBiosDataSegment, offset);
}
std::uint16_t BdaWord(std::uint16_t offset) {
  return PeekWord(kBiosDataSegment, offset);
}

Registers Call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  Int10(regs);
  return regs;
}

struct ResetCase {
  const char* name;
  VideoAdapter adapter;
  int rows;
  std::uint8_t mode;
  std::uint16_t page_length;
  std::uint16_t cursor_type;
  std::uint16_t port;
  std::uint8_t rows_minus_one;  // 0 where the adapter keeps none
  std::uint16_t char_height;
  std::uint8_t ega_info;
  std::uint8_t model_byte;
  std::uint16_t video_segment;
};

void PrintTo(const ResetCase& c, std::ostream* os) {
  *os << c.name;
}

class BiosReset : public testing::TestWithParam<ResetCase> {};

TEST_P(BiosReset, BiosDataRomAndVideoMemoryAreTheProfiles) {
  const ResetCase& c = GetParam();
  testing_support::FreshMachine(Profile(c.adapter, c.rows));
  EXPECT_EQ(Bda(kBiosVideoMode), c.mode);
  EXPECT_EQ(BdaWord(kBiosColumns), 80);
  EXPECT_EQ(BdaWord(kBiosPageLength), c.page_length);
  EXPECT_EQ(BdaWord(kBiosCursorType), c.cursor_type);
  EXPECT_EQ(BdaWord(kBiosCursorPositions), 0);
  EXPECT_EQ(Bda(kBiosActivePage), 0);
  EXPECT_EQ(BdaWord(kBiosControllerPort), c.port);
  EXPECT_EQ(Bda(kBiosRowsMinusOne), c.rows_minus_one);
  EXPECT_EQ(BdaWord(kBiosCharHeight), c.char_height);
  EXPECT_EQ(Bda(kBiosEgaInfo), c.ega_info);
  EXPECT_EQ(PeekByte(kRomSegment, kRomModelOffset), c.model_byte);
  EXPECT_EQ(BiosTextSegment(), c.video_segment);
  // Every cell of both video segments is a blank in attribute 07h.
  for (std::uint16_t segment : {kMonoVideoSegment, kColourVideoSegment}) {
    EXPECT_EQ(PeekWord(segment, 0), 0x0720);
    EXPECT_EQ(PeekWord(segment, 0x7FFE), 0x0720);
  }
  EXPECT_EQ(PeekWord(0xBFFF, 0x000E), 0x0720);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BiosReset,
                         testing::Values(ResetCase{"Mda", VideoAdapter::Mda, 25, 7, 0x1000, 0x0B0C,
                                                   0x3B4, 0, 0, 0, 0xFE, 0xB000},
                                         ResetCase{"Cga", VideoAdapter::Cga, 25, 3, 0x1000, 0x0607,
                                                   0x3D4, 0, 0, 0, 0xFE, 0xB800},
                                         ResetCase{"Ega", VideoAdapter::Ega, 25, 3, 0x1000, 0x0607,
                                                   0x3D4, 24, 14, 0x60, 0xFC, 0xB800},
                                         ResetCase{"Ega43", VideoAdapter::Ega, 43, 3, 0x1B00,
                                                   0x0607, 0x3D4, 42, 8, 0x60, 0xFC, 0xB800},
                                         ResetCase{"Vga", VideoAdapter::Vga, 25, 3, 0x1000, 0x0607,
                                                   0x3D4, 24, 16, 0x60, 0xFC, 0xB800},
                                         ResetCase{"Vga50", VideoAdapter::Vga, 50, 3, 0x2000,
                                                   0x0607, 0x3D4, 49, 8, 0x60, 0xFC, 0xB800},
                                         ResetCase{"Mcga", VideoAdapter::Mcga, 25, 3, 0x1000,
                                                   0x0607, 0x3D4, 24, 16, 0, 0xFA, 0xB800}),
                         [](const testing::TestParamInfo<ResetCase>& info) {
                           return info.param.name;
                         });

// The answers of the detection calls, per adapter.
struct AnswerCase {
  const char* name;
  VideoAdapter adapter;
  bool combination_answers;
  std::uint8_t combination_code;
  bool ega_answers;
  bool emulation_answers;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class Int10Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Int10Answers, DetectionCallsAnswerAsTheAdapterWould) {
  const AnswerCase& c = GetParam();
  testing_support::FreshMachine(Profile(c.adapter));

  const Registers mode = Call(0x0F00, 0x00FF);
  EXPECT_EQ(Low(mode.ax), c.adapter == VideoAdapter::Mda ? 7 : 3);
  EXPECT_EQ(High(mode.ax), 80);
  EXPECT_EQ(High(mode.bx), 0);
  EXPECT_EQ(Low(mode.bx), 0xFF) << "BL is left alone";

  const Registers combination = Call(0x1A00, 0xFFFF);
  EXPECT_EQ(Low(combination.ax) == 0x1A, c.combination_answers);
  if (c.combination_answers) {
    EXPECT_EQ(Low(combination.bx), c.combination_code);
  }

  const Registers ega = Call(0x1200, 0xFF10, 0xFFFF);
  if (c.ega_answers) {
    EXPECT_EQ(ega.bx, 0x0003) << "colour, 256 KB";
    EXPECT_NE(ega.cx, 0xFFFF);
  } else {
    EXPECT_EQ(Low(ega.bx), 0x10);
  }

  const Registers emulation = Call(0x1200, 0x0034);
  EXPECT_EQ(Low(emulation.ax) == 0x12, c.emulation_answers);

  // 3270 PC, physical display parameters (model byte is not F9h) and the
  // shadow buffer: nobody answers.
  const Registers pc3270 = Call(0x3000);
  EXPECT_EQ(pc3270.cx, 0);
  EXPECT_EQ(pc3270.dx, 0);
  Registers display_params;
  display_params.ax = 0x1500;
  display_params.es = 0x1234;
  Int10(display_params);
  EXPECT_EQ(display_params.es, 0x1234);
  Registers shadow;
  shadow.ax = 0xFE00;
  shadow.es = 0xB800;
  shadow.di = 0;
  Int10(shadow);
  EXPECT_EQ(shadow.es, 0xB800);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, Int10Answers,
    testing::Values(AnswerCase{"Mda", VideoAdapter::Mda, false, 0, false, false},
                    AnswerCase{"Cga", VideoAdapter::Cga, false, 0, false, false},
                    AnswerCase{"Ega", VideoAdapter::Ega, false, 0, true, false},
                    AnswerCase{"Vga", VideoAdapter::Vga, true, 0x08, true, true},
                    AnswerCase{"Mcga", VideoAdapter::Mcga, true, 0x0C, false, false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(Int10, PhysicalDisplayParametersAnswerOnlyOnModelF9) {
  MachineConfig config = Profile(VideoAdapter::Cga);
  config.model_byte = 0xF9;
  testing_support::FreshMachine(config);
  Registers regs;
  regs.ax = 0x1500;
  Int10(regs);
  EXPECT_EQ(PeekWord(regs.es, regs.di), 0x5140);
}

TEST(Int10, ShadowBufferProfileAnswersWithA000AndBiosTextGoesThere) {
  MachineConfig config = Profile(VideoAdapter::Cga);
  config.shadow_buffer = true;
  testing_support::FreshMachine(config);
  Registers regs;
  regs.ax = 0xFE00;
  regs.es = 0xB800;
  regs.di = 0x0010;
  Int10(regs);
  EXPECT_EQ(regs.es, kShadowBufferSegment);
  EXPECT_EQ(regs.di, 0);
  EXPECT_EQ(BiosTextSegment(), kShadowBufferSegment);
  EXPECT_EQ(PeekWord(kShadowBufferSegment, 0), 0x0720);
}

TEST(Int10, ModelByteAndSignatureFollowTheConfiguration) {
  MachineConfig config = Profile(VideoAdapter::Cga);
  config.model_byte = 0xFD;
  config.zenith_rom = true;
  testing_support::FreshMachine(config);
  EXPECT_EQ(PeekByte(kRomSegment, kRomModelOffset), 0xFD);
  const std::string signature(
      reinterpret_cast<const char*>(HostPointer({kRomSignatureOffset, kRomSegment}, 8)), 8);
  EXPECT_EQ(signature, "ZDS CORP");

  testing_support::FreshMachine(Profile(VideoAdapter::Cga));
  const std::string other(
      reinterpret_cast<const char*>(HostPointer({kRomSignatureOffset, kRomSegment}, 8)), 8);
  EXPECT_NE(other, "ZDS CORP");
}

TEST(Int10, SetModeClearsTheScreenAndResetsItsBiosData) {
  testing_support::FreshMachine(Profile(VideoAdapter::Cga));
  PokeWord(kColourVideoSegment, 0x1000, 0x1F41);  // a cell on page 1
  Call(0x0100, 0, 0x2000);
  Call(0x0200, 0x0100, 0, 0x0A05);
  Call(0x0501);
  ASSERT_EQ(Bda(kBiosActivePage), 1);

  Call(0x0001);  // 40 x 25 colour
  EXPECT_EQ(Bda(kBiosVideoMode), 1);
  EXPECT_EQ(BdaWord(kBiosColumns), 40);
  EXPECT_EQ(BdaWord(kBiosPageLength), 0x0800);
  EXPECT_EQ(BdaWord(kBiosCursorType), 0x0607);
  EXPECT_EQ(BdaWord(kBiosCursorPositions + 2), 0);
  EXPECT_EQ(Bda(kBiosActivePage), 0);
  EXPECT_EQ(PeekWord(kColourVideoSegment, 0x1000), 0x0720);
}

TEST(Int10, ModeNotOnTheAdapterIsIgnored) {
  testing_support::FreshMachine(Profile(VideoAdapter::Mda));
  Call(0x0003);
  EXPECT_EQ(Bda(kBiosVideoMode), 7);
  testing_support::FreshMachine(Profile(VideoAdapter::Cga));
  Call(0x0007);
  EXPECT_EQ(Bda(kBiosVideoMode), 3);
}

TEST(Int10, VgaSetModeWithBit7KeepsVideoMemoryAndReportsTheBit) {
  testing_support::FreshMachine(Profile(VideoAdapter::Vga));
  PokeWord(kColourVideoSegment, 0, 0x1F41);
  Call(0x0083);
  EXPECT_EQ(PeekWord(kColourVideoSegment, 0), 0x1F41);
  EXPECT_EQ(Low(Call(0x0F00).ax), 0x83);
  Call(0x0003);
  EXPECT_EQ(PeekWord(kColourVideoSegment, 0), 0x0720);
  EXPECT_EQ(Low(Call(0x0F00).ax), 0x03);
}

TEST(Int10, EightByEightFontGivesTheTallModesOnEgaAndVgaOnly) {
  struct FontCase {
    VideoAdapter adapter;
    int rows_profile;
    int rows_after;
  };
  for (const FontCase& c :
       {FontCase{VideoAdapter::Ega, 25, 43}, FontCase{VideoAdapter::Vga, 25, 50},
        FontCase{VideoAdapter::Vga, 43, 43}, FontCase{VideoAdapter::Cga, 25, 25},
        FontCase{VideoAdapter::Mcga, 25, 25}}) {
    MachineConfig config = Profile(c.adapter, c.rows_profile);
    testing_support::FreshMachine(config);
    Call(0x0003);
    Call(0x1112);
    EXPECT_EQ(BiosScreenRows(), c.rows_after) << static_cast<int>(c.adapter);
  }
}

TEST(Int10, CursorTypeAndPositionsPerPage) {
  testing_support::FreshMachine(Profile(VideoAdapter::Vga));
  Call(0x0100, 0, 0x2607);
  EXPECT_EQ(BdaWord(kBiosCursorType), 0x2607);
  Call(0x0200, 0x0200, 0, 0x1804);  // page 2, row 24, column 4
  EXPECT_EQ(BdaWord(kBiosCursorPositions + 4), 0x1804);
  EXPECT_EQ(BdaWord(kBiosCursorPositions), 0) << "page 0 untouched";
  const Registers read = Call(0x0300, 0x0200);
  EXPECT_EQ(read.dx, 0x1804);
  EXPECT_EQ(read.cx, 0x2607);
}

TEST(Int10, ActivePageAndPageStartWithinTheAdaptersPages) {
  testing_support::FreshMachine(Profile(VideoAdapter::Cga));
  Call(0x0503);
  EXPECT_EQ(Bda(kBiosActivePage), 3);
  EXPECT_EQ(BdaWord(0x4E), 0x3000);
  Call(0x0504);  // an 80-column CGA has 4 pages
  EXPECT_EQ(Bda(kBiosActivePage), 3);
  testing_support::FreshMachine(Profile(VideoAdapter::Vga));
  Call(0x0507);
  EXPECT_EQ(Bda(kBiosActivePage), 7);
}

TEST(Int10, VgaCursorEmulationIsRememberedInTheEgaInfoByte) {
  testing_support::FreshMachine(Profile(VideoAdapter::Vga));
  Call(0x1201, 0x0034);
  EXPECT_FALSE(pc_state.bios.cursor_emulation);
  EXPECT_EQ(Bda(kBiosEgaInfo) & 0x01, 0x01);
  Call(0x1200, 0x0034);
  EXPECT_TRUE(pc_state.bios.cursor_emulation);
  EXPECT_EQ(Bda(kBiosEgaInfo) & 0x01, 0x00);
}

TEST(StatusPort, CyclesThroughThePatternAndCountsReads) {
  testing_support::FreshMachine();
  pc_state.bios.retrace_pattern = {0x00, 0x01, 0x09};
  pc_state.bios.retrace_index = 0;
  std::string seen;
  for (int i = 0; i < 7; ++i)
    seen += std::to_string(InPort(0x3DA));
  EXPECT_EQ(seen, "0190190");
  EXPECT_EQ(pc_state.bios.status_port_reads, 7u);
  EXPECT_EQ(InPort(0x3D8), 0xFF);
  EXPECT_EQ(pc_state.bios.status_port_reads, 7u);
}

TEST(StatusPort, DefaultPatternHasDisplayHorizontalAndVerticalRetrace) {
  testing_support::FreshMachine();
  const auto& pattern = pc_state.bios.retrace_pattern;
  auto has = [&](auto test) { return std::any_of(pattern.begin(), pattern.end(), test); };
  EXPECT_TRUE(has([](std::uint8_t v) { return (v & 0x01) == 0; }));
  EXPECT_TRUE(has([](std::uint8_t v) { return (v & 0x09) == 0x01; }));
  EXPECT_TRUE(has([](std::uint8_t v) { return (v & 0x09) == 0x09; }));
}

TEST(InterruptFlag, RemembersTheFlagAndCountsDisables) {
  testing_support::FreshMachine();
  DisableInterrupts();
  EXPECT_FALSE(pc_state.bios.interrupts_enabled);
  EnableInterrupts();
  DisableInterrupts();
  EnableInterrupts();
  EXPECT_TRUE(pc_state.bios.interrupts_enabled);
  EXPECT_EQ(pc_state.bios.interrupts_disabled_count, 2u);
}

}  // namespace
}  // namespace platform
