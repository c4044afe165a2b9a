/*
 * The disk's name and the page its printout starts on when none of its
 * entries was printed: the page in progress at its end, when the disk
 * printed anything (its floppy heading, its totals).
 */
#include "run/run_record.h"

#include <cstdint>

#include "listing/listed_pages.h"
#include "listing/listing_state.h"
#include "options/options.h"
#include "platform/dos/dos.h"
#include "platform/record/record_keeper.h"

namespace run {

namespace {

using listing::Listing;

// Where the paper stood when the disk began.
std::uint16_t page_at_begin = 0;
std::uint8_t line_at_begin = 0;

std::string DiskName() {
  const auto& opts = options::Options;
  if (opts.Floppy && !opts.FloppyName.Empty())
    return opts.FloppyName.Str();
  const std::string directory = platform::GetCurrentDirectory().Str();
  std::string name = directory.substr(0, 2);
  platform::SearchRec search;
  if (platform::FindFirst("\\*.*", platform::kAttrVolumeId, search) == platform::kDosOk)
    name += " " + search.Found.Name.Str();
  platform::FindClose(search);
  return name;
}

}  // namespace

void StartRunRecord() {
  platform::SetRecordPageSource(listing::FillListedPages);
}

void NoteDiskBegun(const std::string& problem) {
  if (!platform::KeepingRecord())
    return;
  page_at_begin = Listing.PageNumber;
  line_at_begin = Listing.PrinterLine;
  platform::RecordDiskBegun(DiskName(), problem);
}

void NoteDiskEnded() {
  if (!platform::KeepingRecord())
    return;
  const bool printed = Listing.PageNumber != page_at_begin || Listing.PrinterLine != line_at_begin;
  platform::RecordDiskEnded(printed && Listing.PrinterLine != 0 ? Listing.PageNumber - 1u : 0u);
}

}  // namespace run
