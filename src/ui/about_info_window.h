// The About window (AboutInfoWindow): the program's name and version and a
// link to the maker's home page.
#pragma once

#include <string>

#include "tcl/interp.h"

namespace ui {

// Opens one more About window, a top-level child of `parent` that is
// destroyed with it. Nothing of it is kept here: its widgets live in Tk's
// tree, and the window manager's close button ends it. `open_home_page`
// names the Tcl command that a click on the link runs.
void open_about_info_window(tcl::Interp& interp, const std::string& parent,
                            const std::string& open_home_page);

}  // namespace ui
