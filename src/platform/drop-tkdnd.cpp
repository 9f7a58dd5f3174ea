// Drops through the tkdnd extension (X11). tkdnd keeps the XDND conversation
// with the drag source; the dropped data itself is fetched and read here.
// tkdnd's own fetch loses pieces of data sent in parts (a large drop), and
// its reading of a URI list splits names at white space, cuts a host part
// into a relative path and turns bytes that are not UTF-8 into other
// characters.
#include <tk.h>
#include <unistd.h>

#include <climits>

#include "platform/drop_target.h"
#include "platform/uri.h"
#include "tcl/interp.h"

namespace platform {

namespace {

constexpr const char* fetch_command = "::apk::fetch_dropped_paths";

// Replaces tkdnd's fetch. A failed fetch (the drag source has gone away)
// refuses the drop: `return -level 2` ends tkdnd's drop handler, its caller,
// with that answer, instead of raising an error that Tk would show in a
// dialog box.
std::string fetch_proc_body() {
  return std::string("if {[catch {") + fetch_command +
         "} paths]} {\n"
         "  return -level 2 refuse_drop\n"
         "}\n"
         "return $paths";
}

std::string this_host() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// Tk gives data of a type that it has no text conversion for as a list of
// byte values ("0x66 0x69 ..."): every byte, whatever the encoding. A source
// that answered with a text type gives text instead.
std::string bytes_of_selection(const tcl::Obj& value) {
  std::string text = value.str();
  if (std::optional<std::string> bytes = bytes_of_byte_list(text)) return *bytes;
  return text;
}

// Once the drop has been made, the drag source may have gone (closed, or
// crashed) before tkdnd answers it; Xlib's default handler would end the
// program for the error that answer raises. Tk already ignores such errors
// for its own windows.
int ignore_error(ClientData, XErrorEvent*) { return 0; }

}  // namespace

void load_drop_support(tcl::Interp& interp) {
  interp.call({"package", "require", "tkdnd"});
  interp.create_command(fetch_command, [&interp](tcl::Interp::Args) {
    tcl::Obj target = interp.call({"set", "::tkdnd::xdnd::_drop_target"});
    std::vector<std::string> types = tcl::split_list(
        interp.get(), interp.call({"set", "::tkdnd::xdnd::_common_drag_source_types"}).get());
    tcl::Obj data =
        interp.call({"selection", "get", "-displayof", target, "-selection", "XdndSelection",
                     "-type", types.empty() ? std::string("text/uri-list") : types.front()});
    std::vector<tcl::Obj> items;
    for (const std::string& item : items_of_uri_list(bytes_of_selection(data), this_host()))
      items.emplace_back(item);
    return tcl::Obj::list(items);
  });
  interp.call({"proc", "::tkdnd::xdnd::_GetDroppedData", "time", fetch_proc_body()});

  // Lasts as long as the display, which Tk closes when the program ends.
  Tk_Window main_window = Tk_MainWindow(interp.get());
  if (main_window)
    Tk_CreateErrorHandler(Tk_Display(main_window), BadWindow, -1, -1, ignore_error, nullptr);
}

void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command) {
  // On X11 tkdnd offers a drop only to the innermost window under the
  // pointer, so every window that covers the main window is registered,
  // the menu bar too: Tk shows a top-level's menu bar in a window of its
  // own, a clone of the menu.
  std::vector<std::string> windows = widgets;
  for (const std::string& widget : widgets) {
    if (interp.call({"winfo", "toplevel", widget}).str() != widget) continue;
    for (const std::string& child :
         tcl::split_list(interp.get(), interp.call({"winfo", "children", widget}).get())) {
      if (interp.call({"winfo", "class", child}).str() == "Menu" &&
          interp.call({"winfo", "toplevel", child}).str() == widget)
        windows.push_back(child);
    }
  }
  tcl::Obj script = tcl::Obj::list({on_drop_command, "%D"});
  for (const std::string& window : windows) {
    interp.call({"tkdnd::drop_target", "register", window, "DND_Files"});
    interp.call({"bind", window, "<<Drop>>", script});
  }
}

}  // namespace platform
