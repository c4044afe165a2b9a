// Tests for the page writers: pages as text (columns, trailing blanks,
// form feeds) and as PDF (reproducible bytes, information, size).
#include <gtest/gtest.h>

#include <string>

#include "platform/printer/page_model.h"
#include "platform/printer/pdf_writer.h"
#include "platform/printer/printer_interpreter.h"
#include "platform/printer/rendered_destination.h"
#include "platform/printer/text_writer.h"
#include "tests/support/host_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

constexpr std::int32_t k10Cpi = kUnitsPerInch / 10;

TEST(TextWriter, CellsBecomeColumnsWithoutTrailingBlanksOrEmptyLines) {
  PrintedPage page;
  page.lines.push_back({0, {{'A', 0, k10Cpi}, {'B', 3 * k10Cpi, k10Cpi}}});
  page.lines.push_back({1, {}});
  page.lines.push_back({2, {{0xC4, 0, 1260}, {0xC4, 1260, 1260}}});  // condensed
  page.lines.push_back({3, {}});
  page.lines.push_back({4, {}});
  EXPECT_EQ(PageAsText(page), "A  B\n\n──\n");

  const PageModel model{SheetFor(Paper::Letter), {page, PrintedPage{}, page}};
  EXPECT_EQ(PagesAsText(model), "A  B\n\n──\n\f\fA  B\n\n──\n");
}

// Renders bytes to a file through the device's own loop and returns the file.
std::string Render(const std::string& bytes, const RenderSettings& settings,
                   const std::filesystem::path& dir) {
  const std::filesystem::path in = dir / "job.prn";
  const std::filesystem::path out = dir / "job.out";
  std::ofstream(in, std::ios::binary) << bytes;
  const int input = ::open(in.c_str(), O_RDONLY);
  const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string reason = RenderPrinterJob(input, output, settings);
  ::close(input);
  ::close(output);
  EXPECT_EQ(reason, "");
  std::ifstream file(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A printed page of the catalogue's shape: a title and 78 condensed rows.
std::string CataloguePage(int number) {
  std::string page =
      "\x12\x1B"
      "2 VORN 5.0 By QAX/JOV 03/07/91  09:05 Page " +
      std::to_string(number) +
      "\r\n\x0F\x1B"
      "0";
  for (int row = 0; row < 78; ++row) {
    page += 'F';
    page += std::to_string(row + 1000) + "    .TXT    1234 09:05 03-07-91 ...A    G";
    page += std::to_string(row + 2000) + "    .DAT   45678 23:59 12-31-90 ...A\r\n";
  }
  return page + "\f\r\n";
}

TEST(PdfWriter, ReproducibleSmallAndDescribed) {
  testing_support::HostTree tree;
  const RenderSettings settings{PrinterFormat::Pdf, Paper::Letter,
                                PdfInfo{"VORN catalogue", "VORN 5.0", 668336700}};
  std::string job;
  for (int page = 1; page <= 100; ++page)
    job += CataloguePage(page);
  const std::string first = Render(job, settings, tree.Root());
  const std::string second = Render(job, settings, tree.Root());
  EXPECT_EQ(first, second) << "the same job and time make the same bytes";
  EXPECT_LT(first.size(), 1'000'000u) << "100 pages: " << first.size() << " bytes";
  EXPECT_EQ(first.rfind("%PDF-", 0), 0u);
  for (const std::string info : {"/Title (VORN catalogue)", "/Creator (VORN 5.0)",
                                 "/CreationDate (19910307090500Z)", "/Count 100"}) {
    EXPECT_NE(first.find(info), std::string::npos) << info;
  }
}

TEST(TextRendering, PagesOfAJobAsText) {
  testing_support::HostTree tree;
  const RenderSettings settings{PrinterFormat::Text, Paper::A4, {}};
  EXPECT_EQ(Render("\x12\x1B"
                   "2 Title\r\n\x0F\x1B"
                   "0\x82t\x82"
                   "k  \r\n\f\r\nTwo",
                   settings, tree.Root()),
            " Title\néték\n\f\nTwo\n");
  EXPECT_EQ(Render("", settings, tree.Root()), "") << "an empty job makes no page";
}

}  // namespace
}  // namespace platform
