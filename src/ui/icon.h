// The program's icon, built into the program so that no file has to be found
// at run time.
#pragma once

#include <span>
#include <vector>

#include "tcl/interp.h"

namespace ui {

// The icon's PNG files, largest first (generated from packaging/icons).
extern const std::span<const std::span<const unsigned char>> icon_pngs;

// Photo images of the icon, largest first, as `wm iconphoto` takes them.
// Made in `interp` on the first call; later calls return the same images.
std::vector<tcl::Obj> icon_images(tcl::Interp& interp);

}  // namespace ui
