/*
 * Opens the cairo library at run time and collects the addresses of its functions in one table,
 * through which the plot makes its calls. Load opens the library and Find fills one pointer at a
 * time; a failure of either ends the load with an exception. Cairo keeps the finished table for
 * the rest of the process.
 */
#include "spectrum/cairo_calls.hpp"

#include <dlfcn.h>

#include <new>
#include <string_view>

#include "platform/errors.hpp"

namespace spectrum {

namespace {

constexpr const char* Library_Name = "libcairo.so.2";

// The loader sets no errno: where the memory for the segments of a library
// it has found runs out, its message says that a segment failed to map.
bool Is_Out_Of_Memory(std::string_view reason) {
  // The second text lacks its first letter so that it matches both "Cannot" and "cannot".
  return reason.find("failed to map segment") != std::string_view::npos ||
         reason.find("annot allocate memory") != std::string_view::npos;
}

// TFunction is deduced from the member passed in, so the cast gives the address the signature that
// cairo's own header declares.
template <class TFunction>
void Find(void* library, const char* name, TFunction*& function) {
  function = reinterpret_cast<TFunction*>(dlsym(library, name));
  if (function == nullptr) throw platform::ELibrary_Missing(Library_Name, dlerror());
}

TCairo_Calls Load() {
  // The library stays loaded until the process ends.
  void* const library = dlopen(Library_Name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror clears the error it reports, so it is called once and its text kept for both the
    // test and the message.
    const std::string_view reason = dlerror();
    if (Is_Out_Of_Memory(reason)) throw std::bad_alloc();
    throw platform::ELibrary_Missing(Library_Name, reason);
  }
  // Each member needs its own Find below: one added to TCairo_Calls without it stays null, and
  // calling it would crash.
  TCairo_Calls calls{};
  Find(library, "cairo_arc", calls.arc);
  Find(library, "cairo_create", calls.create);
  Find(library, "cairo_destroy", calls.destroy);
  Find(library, "cairo_fill", calls.fill);
  Find(library, "cairo_image_surface_create", calls.image_surface_create);
  Find(library, "cairo_line_to", calls.line_to);
  Find(library, "cairo_move_to", calls.move_to);
  Find(library, "cairo_paint", calls.paint);
  Find(library, "cairo_rectangle", calls.rectangle);
  Find(library, "cairo_restore", calls.restore);
  Find(library, "cairo_rotate", calls.rotate);
  Find(library, "cairo_save", calls.save);
  Find(library, "cairo_select_font_face", calls.select_font_face);
  Find(library, "cairo_set_font_size", calls.set_font_size);
  Find(library, "cairo_set_line_width", calls.set_line_width);
  Find(library, "cairo_set_source_rgb", calls.set_source_rgb);
  Find(library, "cairo_show_text", calls.show_text);
  Find(library, "cairo_status", calls.status);
  Find(library, "cairo_stroke", calls.stroke);
  Find(library, "cairo_surface_destroy", calls.surface_destroy);
  Find(library, "cairo_surface_finish", calls.surface_finish);
  Find(library, "cairo_surface_status", calls.surface_status);
  Find(library, "cairo_surface_write_to_png_stream", calls.surface_write_to_png_stream);
  Find(library, "cairo_svg_surface_create_for_stream", calls.svg_surface_create_for_stream);
  Find(library, "cairo_svg_surface_set_document_unit", calls.svg_surface_set_document_unit);
  Find(library, "cairo_text_extents", calls.text_extents);
  Find(library, "cairo_translate", calls.translate);
  return calls;
}

}  // namespace

const TCairo_Calls& Cairo() {
  // An exception from Load leaves the static uninitialised, so the next call tries again; after a
  // success, later calls only return the table.
  static const TCairo_Calls calls = Load();
  return calls;
}

}  // namespace spectrum
