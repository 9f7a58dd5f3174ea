// Apart from win32.cpp, which programs without Tcl (the test probes, the hook
// that the tests load into other processes) link too: this needs Tcl's DLL.
#include <cstdint>
#include <string>

#include "platform/win32.h"
#include "tcl/interp.h"

namespace platform::win32 {

HWND frame_window(tcl::Interp& interp, const std::string& widget) {
  // The frame exists once Tk has mapped the window, which it does when idle.
  interp.call({"update", "idletasks"});
  std::string id = interp.call({"wm", "frame", widget}).str();
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(id, nullptr, 16)));
}

}  // namespace platform::win32
