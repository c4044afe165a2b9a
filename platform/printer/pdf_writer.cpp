/*
 * The PDF writer. Units: the page model's 1/21600 inch become PDF points
 * (1/72 inch, 300 units). A character's glyph is scaled across to fill its
 * cell exactly and is 10 points high, 8.5 at the condensed pitches, as a
 * printer's fonts are, or less where its line is closer: the font's whole
 * height (ascent and descent) stays within the cell, so no glyph reaches into
 * the next line. Its baseline lies the font's ascent below the line's top.
 */
#include "platform/printer/pdf_writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/printer/cairo_api.h"
#include "platform/text/cp437.h"
#include "platform/text/date_text.h"

namespace platform {

namespace {

constexpr double kUnitsPerPoint = kUnitsPerInch / 72.0;
constexpr double kGlyphPoints = 10.0;
constexpr double kSmallestGlyphPoints = 4.0;  // for lines printed over each other
constexpr double kCondensedGlyphPoints = 8.5;
constexpr std::int32_t kCondensedBelow = kUnitsPerInch / 14;  // narrower cells than 14 cpi
constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr const char* kFontMissing =
    "the font DejaVu Sans Mono is not installed: install fonts-dejavu-core";

// cairo's and fontconfig's functions: a writer is sound only once they are loaded.
const CairoApi& Lib() {
  std::string problem;
  return *Libcairo(problem);
}

double Points(std::int32_t units) {
  return units / kUnitsPerPoint;
}

std::string PdfDate(std::time_t when) {
  return IsoDateTime(UtcDateTimeParts(when)) + "Z";
}

struct Output {
  int fd = -1;
  int error = 0;  // errno of the first write that failed
};

cairo_status_t WriteToFd(void* closure, const unsigned char* data, unsigned int length) {
  auto* output = static_cast<Output*>(closure);
  while (length > 0) {
    const ssize_t written = ::write(output->fd, data, length);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      output->error = written < 0 ? errno : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The font of family by its file, found through fontconfig: null when what
// fontconfig matches is another family (a substitute), or no file.
cairo_font_face_t* LoadFontFile(const char* family) {
  FcPattern* wanted = Lib().FcPatternCreate();
  if (wanted == nullptr)
    return nullptr;
  Lib().FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  Lib().FcPatternAddInteger(wanted, FC_WEIGHT, FC_WEIGHT_REGULAR);
  Lib().FcPatternAddInteger(wanted, FC_SLANT, FC_SLANT_ROMAN);
  Lib().FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  Lib().FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* match = Lib().FcFontMatch(nullptr, wanted, &result);
  Lib().FcPatternDestroy(wanted);
  if (match == nullptr)
    return nullptr;
  bool named = false;
  FcChar8* found = nullptr;
  for (int n = 0; Lib().FcPatternGetString(match, FC_FAMILY, n, &found) == FcResultMatch; ++n)
    named = named || Lib().FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family)) == 0;
  FcChar8* file = nullptr;
  int index = 0;
  cairo_font_face_t* face = nullptr;
  if (named && Lib().FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    Lib().FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // Only the file and its face index: nothing left for fontconfig to substitute.
    FcPattern* by_file = Lib().FcPatternCreate();
    if (by_file != nullptr) {
      Lib().FcPatternAddString(by_file, FC_FILE, file);
      Lib().FcPatternAddInteger(by_file, FC_INDEX, index);
      face = Lib().cairo_ft_font_face_create_for_pattern(by_file);
      Lib().FcPatternDestroy(by_file);
    }
  }
  Lib().FcPatternDestroy(match);
  if (face != nullptr && Lib().cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    Lib().cairo_font_face_destroy(face);
    face = nullptr;
  }
  return face;
}

}  // namespace

struct PdfWriter::Cairo {
  Output output;
  cairo_surface_t* surface = nullptr;
  cairo_t* context = nullptr;
  cairo_font_face_t* face = nullptr;
  double left = 0;              // the carriage's left margin on the sheet, in points
  double advance_per_em = 0.6;  // the font's advance at size 1
  double ascent_per_em = 0.93;  // and its height above and below the baseline
  double descent_per_em = 0.24;
  // Why nothing is drawn or written (the font or a library is not there), or "".
  std::string unusable;
  std::array<std::optional<unsigned long>, 256> glyph_of{};  // by code page 437 code

  unsigned long Glyph(std::uint8_t code) {
    if (!glyph_of[code]) {
      std::string utf8;
      AppendUtf8(utf8, Cp437ToUnicode(code));
      cairo_glyph_t* glyphs = nullptr;
      int count = 0;
      cairo_scaled_font_t* font = Lib().cairo_get_scaled_font(context);
      unsigned long index = 0;
      if (Lib().cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           &glyphs, &count, nullptr, nullptr,
                                           nullptr) == CAIRO_STATUS_SUCCESS &&
          count > 0) {
        index = glyphs[0].index;
      }
      Lib().cairo_glyph_free(glyphs);
      glyph_of[code] = index;
    }
    return *glyph_of[code];
  }

  // The glyph height for a cell width wide and height high, in points.
  double GlyphPoints(std::int32_t width, std::int32_t height) const {
    const double nominal = width < kCondensedBelow ? kCondensedGlyphPoints : kGlyphPoints;
    const double fitted = Points(height) / (ascent_per_em + descent_per_em);
    return std::max(std::min(nominal, fitted), kSmallestGlyphPoints);
  }

  void UseCell(std::int32_t width, double glyph_points) {
    cairo_matrix_t matrix;
    Lib().cairo_matrix_init_scale(&matrix, Points(width) / advance_per_em, glyph_points);
    Lib().cairo_set_font_matrix(context, &matrix);
  }
};

PdfWriter::PdfWriter(int fd, const SheetGeometry& sheet, const PdfInfo& info)
    : cairo_(std::make_unique<Cairo>()) {
  Cairo& c = *cairo_;
  c.output.fd = fd;
  c.left = Points(sheet.left_margin);
  if (std::string problem; Libcairo(problem) == nullptr) {
    c.unusable = "PDF cannot be written: " + problem;
    return;
  }
  c.face = LoadFontFile(kFontFamily);
  if (c.face == nullptr) {
    c.unusable = kFontMissing;
    return;
  }
  c.surface = Lib().cairo_pdf_surface_create_for_stream(WriteToFd, &c.output, Points(sheet.width),
                                                  Points(sheet.height));
  Lib().cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_TITLE, info.title.c_str());
  Lib().cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
  Lib().cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                 PdfDate(info.created).c_str());
  c.context = Lib().cairo_create(c.surface);
  Lib().cairo_set_font_face(c.context, c.face);
  cairo_font_options_t* options = Lib().cairo_font_options_create();
  Lib().cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  Lib().cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  Lib().cairo_set_font_options(c.context, options);
  Lib().cairo_font_options_destroy(options);
  Lib().cairo_set_font_size(c.context, 1.0);
  cairo_text_extents_t zero{};
  Lib().cairo_text_extents(c.context, "0", &zero);
  if (zero.x_advance > 0)
    c.advance_per_em = zero.x_advance;
  cairo_font_extents_t font{};
  Lib().cairo_font_extents(c.context, &font);
  if (font.ascent > 0 && font.descent > 0) {
    c.ascent_per_em = font.ascent;
    c.descent_per_em = font.descent;
  }
  if (Lib().cairo_scaled_font_status(Lib().cairo_get_scaled_font(c.context)) !=
      CAIRO_STATUS_SUCCESS)
    c.unusable = kFontMissing;
  Lib().cairo_set_source_rgb(c.context, 0, 0, 0);
}

PdfWriter::~PdfWriter() {
  Cairo& c = *cairo_;
  if (c.context != nullptr)
    Lib().cairo_destroy(c.context);
  if (c.face != nullptr)
    Lib().cairo_font_face_destroy(c.face);
  if (c.surface != nullptr)
    Lib().cairo_surface_destroy(c.surface);
}

bool PdfWriter::AddPage(const PrintedPage& page, std::string& reason) {
  Cairo& c = *cairo_;
  if (!c.unusable.empty())
    return Sound(reason);
  std::vector<cairo_glyph_t> run;
  for (const PrintedLine& line : page.lines) {
    std::size_t i = 0;
    while (i < line.chars.size()) {
      // One run per cell size: the glyphs of a run share their scale.
      const std::int32_t width = line.chars[i].width;
      const std::int32_t height = line.chars[i].height;
      const double glyph_points = c.GlyphPoints(width, height);
      const double baseline = Points(line.top) + c.ascent_per_em * glyph_points;
      c.UseCell(width, glyph_points);
      run.clear();
      for (;
           i < line.chars.size() && line.chars[i].width == width && line.chars[i].height == height;
           ++i) {
        const PrintedChar& ch = line.chars[i];
        run.push_back(cairo_glyph_t{c.Glyph(ch.code), c.left + Points(ch.x), baseline});
      }
      Lib().cairo_show_glyphs(c.context, run.data(), static_cast<int>(run.size()));
    }
  }
  Lib().cairo_show_page(c.context);
  return Sound(reason);
}

bool PdfWriter::Sound(std::string& reason) const {
  const Cairo& c = *cairo_;
  if (!c.unusable.empty()) {
    reason = c.unusable;
    return false;
  }
  const cairo_status_t status = Lib().cairo_surface_status(c.surface);
  if (status == CAIRO_STATUS_SUCCESS)
    return true;
  reason = c.output.error != 0 ? std::strerror(c.output.error) : Lib().cairo_status_to_string(status);
  return false;
}

bool PdfWriter::Finish(std::string& reason) {
  if (cairo_->surface != nullptr)
    Lib().cairo_surface_finish(cairo_->surface);
  return Sound(reason);
}

}  // namespace platform
