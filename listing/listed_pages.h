/*
 * The pages on which the printed listing put each line of the directory
 * printed last, for the record of the run: the printed listing notes every
 * row it prints, and the record asks for its entries' pages once the
 * directory is done. Kept only while the record asks for pages.
 */
#pragma once

#include <span>

#include "listing/listing_state.h"
#include "platform/record/run_record.h"

namespace listing {

// A printed row of the page in progress: its left line and, when there is
// one, its right line.
void NotePrintedRow(const ListingLine& left, const ListingLine* right);

// Fills in the page each entry's listing line was printed on (0 when it was
// not printed) and forgets the pages noted.
void FillListedPages(std::span<platform::EntryRecord> entries);

}  // namespace listing
