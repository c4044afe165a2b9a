/*
 * Printed pages as PDF through cairo: vector text in DejaVu Sans Mono (its
 * file found through fontconfig, its family checked, so no substitute is
 * drawn; embedded as a subset), each character drawn on its pitch cell, so
 * columns line up exactly at every pitch.
 */
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "platform/printer/page_model.h"

namespace platform {

// What the PDF's information dictionary says.
struct PdfInfo {
  std::string title;
  std::string creator;
  std::time_t created = 0;  // written as UTC
};

class PdfWriter {
 public:
  // Writes to the open descriptor fd (not closed here), on sheets of sheet's size.
  PdfWriter(int fd, const SheetGeometry& sheet, const PdfInfo& info);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Adds one page; false with reason set when the document can no longer be written.
  bool AddPage(const PrintedPage& page, std::string& reason);
  // Ends the document; false with reason set when anything could not be written.
  bool Finish(std::string& reason);

 private:
  // True while the document is sound; else false with the reason.
  bool Sound(std::string& reason) const;

  struct Cairo;
  std::unique_ptr<Cairo> cairo_;
};

}  // namespace platform
