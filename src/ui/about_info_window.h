#pragma once

#include <string>

#include "tcl/interp.h"

namespace ui {

// The About window: a top-level child of `parent`, destroyed with it. It keeps
// nothing of its own; its widgets live in Tk's tree.
class AboutInfoWindow {
 public:
  // `open_home_page` names the Tcl command that a click on the link runs.
  AboutInfoWindow(tcl::Interp& interp, const std::string& parent,
                  const std::string& open_home_page);

  // The window's path, unique for the run.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ui
