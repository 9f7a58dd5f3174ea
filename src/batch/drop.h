// The drop side of a batch: the main window as a drop target, the dropped
// path list, and the background thread that each drop starts.
#pragma once

#include <tcl.h>

#include <functional>
#include <string>
#include <vector>

#include "tcl/interp.h"

namespace batch {

// Makes the windows named in `widgets` (the whole main window) accept
// dropped files and calls `on_drop` on the UI thread with each drop's data:
// the dropped paths in Tcl's list syntax; a drop whose list arrived damaged
// calls `on_damaged_drop` instead, and nothing of it is installed.
void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          std::function<void(Tcl_Obj*)> on_drop,
                          std::function<void()> on_damaged_drop);

// The dropped path list: the drop's data split by Tcl's list syntax, in order.
std::vector<std::string> dropped_paths(tcl::Interp& interp, Tcl_Obj* data);

// Runs `body` on a background thread that does not keep the program alive:
// closing the window ends the program without waiting for it. The thread
// gives back what Tcl keeps for it when `body` returns.
void start_worker(std::function<void()> body);

}  // namespace batch
