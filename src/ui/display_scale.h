// Window sizes that keep their look on screens of any pixel density. The
// sizes in the code are for 96 DPI, the density at which Windows shows a
// program at 100 %; on a denser screen they grow by the factor that Windows
// itself offers for it, so that the window holds as many lines of text as at
// 96 DPI (the fonts, given in points, grow anyway).
#pragma once

#include <string>

#include "tcl/interp.h"

namespace ui {

// The factor for a screen of `dpi` dots per inch: dpi / 96 rounded to the
// nearest quarter (Windows' steps 100, 125, 150, 175, 200 % and on), at
// least one quarter.
double display_scale(double dpi);

// The factor for the screen of Tk's main window.
double display_scale(tcl::Interp& interp);

// `pixels` at 96 DPI, on a screen with the factor `scale`.
int scaled(int pixels, double scale);

// A Tk geometry "WxH" for a window of `width` by `height` at 96 DPI.
std::string scaled_size(int width, int height, double scale);

}  // namespace ui
