// Files dropped from the desktop: drop-tkdnd.cpp (X11, through tkdnd) and
// drop-win32.cpp (OLE, and WM_DROPFILES where OLE cannot reach the window).
#pragma once

#include <string>
#include <vector>

namespace tcl {
class Interp;
}

namespace platform {

// Loads what register_drop_target needs; throws tcl::Error when it cannot,
// naming what is missing.
void load_drop_support(tcl::Interp& interp);

// Makes the windows named in `widgets` (the whole main window) accept drops
// of files; `on_drop_command` gets the dropped paths in Tcl's list syntax,
// the way a drop event's data arrives. A drop whose list of files arrived
// damaged (cut, mangled or held back on its way from the source) is refused
// and calls `on_damaged_drop_command` instead, without arguments. Throws
// tcl::Error.
void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command,
                          const std::string& on_damaged_drop_command);

}  // namespace platform
