#include "ui/display_scale.h"

#include <algorithm>
#include <cmath>

namespace ui {

double display_scale(double dpi) {
  return std::max(1.0, std::round(dpi / 96.0 * 4.0)) / 4.0;
}

double display_scale(tcl::Interp& interp) {
  // Tk measures an inch from the screen's size in millimetres, which Windows
  // gives from its logical DPI and an X server from what it was told.
  tcl::Obj inch = interp.call({"winfo", "fpixels", ".", "1i"});
  double dpi = 96.0;
  if (Tcl_GetDoubleFromObj(interp.get(), inch.get(), &dpi) != TCL_OK) return 1.0;
  return display_scale(dpi);
}

int scaled(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

std::string scaled_size(int width, int height, double scale) {
  return std::to_string(scaled(width, scale)) + "x" + std::to_string(scaled(height, scale));
}

}  // namespace ui
