/*
 * Lines are matched by their text: the record's entry is made into its
 * listing line again, which is the line that was printed for it.
 */
#include "listing/listed_pages.h"

#include <string>
#include <unordered_map>

#include "listing/listing_line.h"
#include "platform/record/record_keeper.h"

namespace listing {

namespace {

std::unordered_map<std::string, std::uint32_t> pages_of_lines;

void NoteLine(const ListingLine& line) {
  // The header of the page in progress has already counted its page.
  pages_of_lines.emplace(line.Str(), static_cast<std::uint32_t>(Listing.PageNumber - 1));
}

}  // namespace

void NotePrintedRow(const ListingLine& left, const ListingLine* right) {
  if (!platform::RecordingPages())
    return;
  NoteLine(left);
  if (right != nullptr)
    NoteLine(*right);
}

void FillListedPages(std::span<platform::EntryRecord> entries) {
  for (platform::EntryRecord& entry : entries) {
    const ListingLine line = FormatListingLine(entry.entry);
    const auto found = pages_of_lines.find(line.Str());
    entry.page = found == pages_of_lines.end() ? 0 : found->second;
  }
  pages_of_lines.clear();
}

}  // namespace listing
