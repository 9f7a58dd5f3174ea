// The main window's button on the taskbar, or its icon in the dock: how far a
// batch has come, and a call for the user when it ends. taskbar-posix.cpp (the
// launcher entry's D-Bus signal, the X11 urgency hint) and taskbar-win32.cpp
// (ITaskbarList3, FlashWindowEx). Every call on the UI thread; none fails:
// what the desktop does not offer is simply not shown.
#pragma once

#include <memory>
#include <string>

namespace tcl {
class Interp;
}

namespace platform {

class Taskbar {
 public:
  virtual ~Taskbar() = default;
  // `percent` from 0 to 100; `failed` turns the bar red where the desktop
  // has a colour for it.
  virtual void show_progress(int percent, bool failed) = 0;
  virtual void hide_progress() = 0;
  // Unless the window has the focus: asks for the user, until the window
  // gets it.
  virtual void request_attention() = 0;
};

// For the main window, Tk's `window` ("."), once it is mapped.
std::unique_ptr<Taskbar> make_taskbar(tcl::Interp& interp, const std::string& window);

}  // namespace platform
