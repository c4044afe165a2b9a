/*
 * The functions of cairo and fontconfig the PDF writer calls, loaded when
 * the first PDF is begun (in the printer's device), so a run that renders
 * no PDF never binds cairo, fontconfig and what they pull in.
 */
#pragma once

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <string>

namespace platform {

struct CairoApi {
  decltype(&::FcPatternCreate) FcPatternCreate = nullptr;
  decltype(&::FcPatternDestroy) FcPatternDestroy = nullptr;
  decltype(&::FcPatternAddString) FcPatternAddString = nullptr;
  decltype(&::FcPatternAddInteger) FcPatternAddInteger = nullptr;
  decltype(&::FcPatternGetString) FcPatternGetString = nullptr;
  decltype(&::FcPatternGetInteger) FcPatternGetInteger = nullptr;
  decltype(&::FcConfigSubstitute) FcConfigSubstitute = nullptr;
  decltype(&::FcDefaultSubstitute) FcDefaultSubstitute = nullptr;
  decltype(&::FcFontMatch) FcFontMatch = nullptr;
  decltype(&::FcStrCmpIgnoreCase) FcStrCmpIgnoreCase = nullptr;
  decltype(&::cairo_ft_font_face_create_for_pattern) cairo_ft_font_face_create_for_pattern =
      nullptr;
  decltype(&::cairo_font_face_status) cairo_font_face_status = nullptr;
  decltype(&::cairo_font_face_destroy) cairo_font_face_destroy = nullptr;
  decltype(&::cairo_pdf_surface_create_for_stream) cairo_pdf_surface_create_for_stream = nullptr;
  decltype(&::cairo_pdf_surface_set_metadata) cairo_pdf_surface_set_metadata = nullptr;
  decltype(&::cairo_surface_status) cairo_surface_status = nullptr;
  decltype(&::cairo_surface_finish) cairo_surface_finish = nullptr;
  decltype(&::cairo_surface_destroy) cairo_surface_destroy = nullptr;
  decltype(&::cairo_status_to_string) cairo_status_to_string = nullptr;
  decltype(&::cairo_create) cairo_create = nullptr;
  decltype(&::cairo_destroy) cairo_destroy = nullptr;
  decltype(&::cairo_set_font_face) cairo_set_font_face = nullptr;
  decltype(&::cairo_font_options_create) cairo_font_options_create = nullptr;
  decltype(&::cairo_font_options_set_hint_style) cairo_font_options_set_hint_style = nullptr;
  decltype(&::cairo_font_options_set_hint_metrics) cairo_font_options_set_hint_metrics = nullptr;
  decltype(&::cairo_font_options_destroy) cairo_font_options_destroy = nullptr;
  decltype(&::cairo_set_font_options) cairo_set_font_options = nullptr;
  decltype(&::cairo_set_font_size) cairo_set_font_size = nullptr;
  decltype(&::cairo_set_font_matrix) cairo_set_font_matrix = nullptr;
  decltype(&::cairo_matrix_init_scale) cairo_matrix_init_scale = nullptr;
  decltype(&::cairo_text_extents) cairo_text_extents = nullptr;
  decltype(&::cairo_font_extents) cairo_font_extents = nullptr;
  decltype(&::cairo_get_scaled_font) cairo_get_scaled_font = nullptr;
  decltype(&::cairo_scaled_font_status) cairo_scaled_font_status = nullptr;
  decltype(&::cairo_scaled_font_text_to_glyphs) cairo_scaled_font_text_to_glyphs = nullptr;
  decltype(&::cairo_glyph_free) cairo_glyph_free = nullptr;
  decltype(&::cairo_set_source_rgb) cairo_set_source_rgb = nullptr;
  decltype(&::cairo_show_glyphs) cairo_show_glyphs = nullptr;
  decltype(&::cairo_show_page) cairo_show_page = nullptr;
};

// cairo's and fontconfig's functions, loaded at the first call; null with
// problem (what to install) when they cannot be loaded.
const CairoApi* Libcairo(std::string& problem);

}  // namespace platform
