#pragma once
// cairo, loaded by the first plot rather than at start-up: linked, its library
// and the X11 ones it brings along cost every quarnel-cli run some 7 ms, a
// tenth of writing the largest table, though few runs draw a plot.

#include <cairo-svg.h>
#include <cairo.h>

namespace spectrum {

// The entry points the plot uses, each named as cairo names it, less the
// prefix cairo_.
struct TCairo_Calls {
  decltype(&cairo_arc) arc;
  decltype(&cairo_create) create;
  decltype(&cairo_destroy) destroy;
  decltype(&cairo_fill) fill;
  decltype(&cairo_image_surface_create) image_surface_create;
  decltype(&cairo_line_to) line_to;
  decltype(&cairo_move_to) move_to;
  decltype(&cairo_paint) paint;
  decltype(&cairo_rectangle) rectangle;
  decltype(&cairo_restore) restore;
  decltype(&cairo_rotate) rotate;
  decltype(&cairo_save) save;
  decltype(&cairo_select_font_face) select_font_face;
  decltype(&cairo_set_font_size) set_font_size;
  decltype(&cairo_set_line_width) set_line_width;
  decltype(&cairo_set_source_rgb) set_source_rgb;
  decltype(&cairo_show_text) show_text;
  decltype(&cairo_status) status;
  decltype(&cairo_stroke) stroke;
  decltype(&cairo_surface_destroy) surface_destroy;
  decltype(&cairo_surface_finish) surface_finish;
  decltype(&cairo_surface_status) surface_status;
  decltype(&cairo_surface_write_to_png_stream) surface_write_to_png_stream;
  decltype(&cairo_svg_surface_create_for_stream) svg_surface_create_for_stream;
  decltype(&cairo_svg_surface_set_document_unit) svg_surface_set_document_unit;
  decltype(&cairo_text_extents) text_extents;
  decltype(&cairo_translate) translate;
};

// Loads the library on the first call; raises platform::ELibrary_Missing when
// it cannot be loaded, and again on the next call.
const TCairo_Calls& Cairo();

}  // namespace spectrum
