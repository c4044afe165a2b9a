/*
 * display_demo: a test aid for the terminal display. Started like vorn
 * (--keys, --display, --video and the rest), it opens framed windows with
 * shadows through the toolkit, shows all 256 byte values 00h-FFh in 16 rows
 * of 16 in several attributes, and then the PC codes of every key read
 * ("key 0 72" for Up, "key 97" for a) until Esc.
 */
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/command_line.h"
#include "platform/host/host.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/program_end.h"
#include "toolkit/video_detection.h"
#include "toolkit/window_output.h"
#include "toolkit/window_stack.h"

namespace {

constexpr std::uint8_t kDoubleFrame = 3;
constexpr std::uint8_t kSingleFrame = 2;
constexpr std::uint8_t kKeyLines = 8;

// The attributes the rows of the byte table cycle through.
constexpr std::uint16_t kRowAttrs[] = {0x1F, 0x1E, 0x4F, 0x70, 0x3F, 0x0A, 0x9E, 0x18};

void ShowByteTable() {
  toolkit::SetWindowStyle(toolkit::StyleShadowRight);
  toolkit::OpenWindow(3, 4, 18, 37, 0x1F, 0x1E, kDoubleFrame, 1);
  toolkit::SetWindowStyle(0);
  toolkit::WriteFrameTitle(toolkit::kEdgeTop, toolkit::kAlignCentre, toolkit::WindowFrameAttr,
                           " 00h-FFh ");
  const std::uint16_t text_attr = toolkit::WindowTextAttr;
  for (int high = 0; high < 16; ++high) {
    std::string row;
    for (int low = 0; low < 16; ++low) {
      row += static_cast<char>(high * 16 + low);
      row += ' ';
    }
    toolkit::WindowTextAttr = kRowAttrs[high % std::size(kRowAttrs)];
    toolkit::WriteAt(static_cast<std::uint8_t>(high + 1), 3, row);
  }
  toolkit::WindowTextAttr = text_attr;
}

// Reads keys until Esc, listing the codes of the last kKeyLines keys, newest last.
void ShowKeys() {
  toolkit::SetWindowStyle(toolkit::StyleShadowRight);
  toolkit::OpenWindow(3, 46, kKeyLines + 2, 30, 0x3F, 0x3E, kSingleFrame, 2);
  toolkit::SetWindowStyle(0);
  toolkit::WriteFrameTitle(toolkit::kEdgeTop, toolkit::kAlignLeft, toolkit::WindowFrameAttr,
                           " Keys ");
  toolkit::WriteFrameTitle(toolkit::kEdgeBottom, toolkit::kAlignCentre, toolkit::WindowFrameAttr,
                           " Esc ends ");
  std::vector<std::string> lines;
  for (;;) {
    const std::uint8_t code = platform::ReadKey();
    std::string line = std::string("key ").append(std::to_string(code));
    if (code == 0)
      line.append(" ").append(std::to_string(platform::ReadKey()));
    lines.push_back(line);
    if (lines.size() > kKeyLines)
      lines.erase(lines.begin());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto row = static_cast<std::uint8_t>(i + 1);
      toolkit::ClearLineFrom(row, 1, toolkit::WindowTextAttr);
      toolkit::WriteAt(row, 2, lines[i]);
    }
    toolkit::GotoWindowXY(static_cast<std::uint8_t>(lines.size()),
                          static_cast<std::uint8_t>(lines.back().size() + 2));
    if (code == 27)
      return;
  }
}

void RunDemo() {
  toolkit::InitVideo();
  toolkit::NormaliseCursor();
  toolkit::InitWindows(0x07, true);
  toolkit::OpenWindow(1, 1, 25, 80, 0x17, 0x1F, kDoubleFrame, 26);
  toolkit::WriteFrameTitle(toolkit::kEdgeTop, toolkit::kAlignLeft, toolkit::WindowFrameAttr,
                           "[ VORN display demo ]");
  ShowByteTable();
  ShowKeys();
}

}  // namespace

int main(int argc, char** argv) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr)
    cwd[0] = '\0';
  const platform::CommandLine command_line =
      platform::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cwd);
  if (!command_line.error.empty()) {
    std::fprintf(stderr, "%s\n", command_line.error.c_str());
    return 2;
  }
  platform::StartMachine(command_line.config);
  try {
    RunDemo();
  } catch (const platform::ProgramEnd& end) {
    return platform::StopMachine(end, end.keep_last_screen);
  }
  return platform::StopMachine(platform::ProgramEnd{}, false);
}
