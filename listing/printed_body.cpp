/*
 * PrintListing: one directory's entries two to a printed row, read down the
 * left column and then down the right, in the print order that moves the
 * leading directory entries behind the rest.
 */
#include "listing/printed_body.h"

#include <cstring>

#include "listing/listed_pages.h"
#include "listing/listing_state.h"
#include "listing/page_header.h"
#include "options/options.h"
#include "platform/printer/printer.h"
#include "toolkit/string_helpers.h"

namespace listing {

namespace {

using platform::PrinterStream;

constexpr std::uint8_t kLastRowLine = 78;       // a row is printed at PrinterLine 8..78
constexpr std::uint8_t kLastPathLineLine = 75;  // the path line needs room for itself and a row
constexpr std::string_view kColumnGap = "    ";

// The text of one printed row, put together before it is written.
class PrintedRow {
 public:
  void Add(std::string_view text) {
    std::memcpy(chars_ + length_, text.data(), text.size());
    length_ += text.size();
  }
  std::string_view View() const { return std::string_view(chars_, length_); }

 private:
  char chars_[2 * ListingLine::kCapacity + kColumnGap.size()];
  std::size_t length_ = 0;
};

}  // namespace

void PrintListing(std::uint32_t count, std::string_view path) {
  PrintListing(count, path, {});
}

void PrintListing(std::uint32_t count, std::string_view path, std::string_view note) {
  if (count == 0 && note.empty())
    return;  // no rows; the walk never calls with none
  platform::BoundedString<79> path_line(path);
  toolkit::LowerCase(path_line);
  bool path_line_pending = true;

  const std::uint32_t listing_rows = count / 2 + count % 2;

  std::uint32_t first_file_index = 1;
  while (count > 0 &&
         Listing.FileLines[first_file_index].View().find("[dir]") != std::string_view::npos &&
         first_file_index != count) {
    ++first_file_index;
  }
  // Entry i (1-based) of the print order: FileLines[FirstFileIndex..count],
  // then FileLines[1..FirstFileIndex - 1].
  const auto print_order = [&](std::uint32_t i) -> const ListingLine& {
    const std::uint32_t index = first_file_index + i - 1;
    return Listing.FileLines[index <= count ? index : index - count];
  };

  // Every printed line of the body starts where the page model lets it: a
  // new page when the page is full, the path line before the first.
  const auto start_line = [&] {
    if (Listing.PrinterLine == 0 || Listing.PrinterLine > kLastRowLine) {
      PrintPageHeader();
      path_line_pending = false;
    } else if (path_line_pending) {
      if (Listing.PrinterLine > kLastPathLineLine) {
        PrintPageHeader();
      } else {
        PrinterStream.WriteLine();
        PrinterStream.Write(path_line.View());
        PrinterStream.WriteLine();
        Listing.PrinterLine += 2;
      }
      path_line_pending = false;
    }
  };

  const auto& opts = options::Options;
  PrinterStream.Write(opts.CondensedOnCodes.View());
  if (!note.empty()) {
    start_line();
    PrinterStream.Write(note);
    PrinterStream.WriteLine();
    ++Listing.PrinterLine;
  }
  for (std::uint32_t r = 1; r <= listing_rows; ++r) {
    start_line();
    const ListingLine* right = r + listing_rows <= count ? &print_order(r + listing_rows) : nullptr;
    // The row's text goes to the printer in one piece: left line, gap, right line.
    PrintedRow row;
    row.Add(print_order(r).View());
    row.Add(kColumnGap);
    if (right != nullptr)
      row.Add(right->View());
    PrinterStream.Write(row.View());
    PrinterStream.WriteLine();
    ++Listing.PrinterLine;
    NotePrintedRow(print_order(r), right);
  }
  PrinterStream.Write(opts.CondensedOffCodes.View());
}

}  // namespace listing
