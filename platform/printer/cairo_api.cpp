// cairo and fontconfig, loaded when first needed.
#include "platform/printer/cairo_api.h"

#include "platform/text/shared_library.h"

namespace platform {

namespace {

struct LoadedCairo {
  CairoApi api;
  std::string problem;
};

LoadedCairo Load() {
  SharedLibrary fontconfig("libfontconfig.so.1", "libfontconfig1");
  SharedLibrary cairo("libcairo.so.2", "libcairo2");
  LoadedCairo loaded;
  CairoApi& api = loaded.api;
  fontconfig.Bind(api.FcPatternCreate, "FcPatternCreate");
  fontconfig.Bind(api.FcPatternDestroy, "FcPatternDestroy");
  fontconfig.Bind(api.FcPatternAddString, "FcPatternAddString");
  fontconfig.Bind(api.FcPatternAddInteger, "FcPatternAddInteger");
  fontconfig.Bind(api.FcPatternGetString, "FcPatternGetString");
  fontconfig.Bind(api.FcPatternGetInteger, "FcPatternGetInteger");
  fontconfig.Bind(api.FcConfigSubstitute, "FcConfigSubstitute");
  fontconfig.Bind(api.FcDefaultSubstitute, "FcDefaultSubstitute");
  fontconfig.Bind(api.FcFontMatch, "FcFontMatch");
  fontconfig.Bind(api.FcStrCmpIgnoreCase, "FcStrCmpIgnoreCase");
  cairo.Bind(api.cairo_ft_font_face_create_for_pattern, "cairo_ft_font_face_create_for_pattern");
  cairo.Bind(api.cairo_font_face_status, "cairo_font_face_status");
  cairo.Bind(api.cairo_font_face_destroy, "cairo_font_face_destroy");
  cairo.Bind(api.cairo_pdf_surface_create_for_stream, "cairo_pdf_surface_create_for_stream");
  cairo.Bind(api.cairo_pdf_surface_set_metadata, "cairo_pdf_surface_set_metadata");
  cairo.Bind(api.cairo_surface_status, "cairo_surface_status");
  cairo.Bind(api.cairo_surface_finish, "cairo_surface_finish");
  cairo.Bind(api.cairo_surface_destroy, "cairo_surface_destroy");
  cairo.Bind(api.cairo_status_to_string, "cairo_status_to_string");
  cairo.Bind(api.cairo_create, "cairo_create");
  cairo.Bind(api.cairo_destroy, "cairo_destroy");
  cairo.Bind(api.cairo_set_font_face, "cairo_set_font_face");
  cairo.Bind(api.cairo_font_options_create, "cairo_font_options_create");
  cairo.Bind(api.cairo_font_options_set_hint_style, "cairo_font_options_set_hint_style");
  cairo.Bind(api.cairo_font_options_set_hint_metrics, "cairo_font_options_set_hint_metrics");
  cairo.Bind(api.cairo_font_options_destroy, "cairo_font_options_destroy");
  cairo.Bind(api.cairo_set_font_options, "cairo_set_font_options");
  cairo.Bind(api.cairo_set_font_size, "cairo_set_font_size");
  cairo.Bind(api.cairo_set_font_matrix, "cairo_set_font_matrix");
  cairo.Bind(api.cairo_matrix_init_scale, "cairo_matrix_init_scale");
  cairo.Bind(api.cairo_text_extents, "cairo_text_extents");
  cairo.Bind(api.cairo_font_extents, "cairo_font_extents");
  cairo.Bind(api.cairo_get_scaled_font, "cairo_get_scaled_font");
  cairo.Bind(api.cairo_scaled_font_status, "cairo_scaled_font_status");
  cairo.Bind(api.cairo_scaled_font_text_to_glyphs, "cairo_scaled_font_text_to_glyphs");
  cairo.Bind(api.cairo_glyph_free, "cairo_glyph_free");
  cairo.Bind(api.cairo_set_source_rgb, "cairo_set_source_rgb");
  cairo.Bind(api.cairo_show_glyphs, "cairo_show_glyphs");
  cairo.Bind(api.cairo_show_page, "cairo_show_page");
  loaded.problem = !cairo.Problem().empty() ? cairo.Problem() : fontconfig.Problem();
  return loaded;
}

}  // namespace

const CairoApi* Libcairo(std::string& problem) {
  static const LoadedCairo loaded = Load();
  problem = loaded.problem;
  return loaded.problem.empty() ? &loaded.api : nullptr;
}

}  // namespace platform
