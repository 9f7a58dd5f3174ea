// Drops through the tkdnd extension (X11). tkdnd keeps the XDND conversation
// with the drag source; the dropped data itself is fetched and read here.
// tkdnd's own fetch loses pieces of data sent in parts (a large drop), and
// its reading of a URI list splits names at white space, cuts a host part
// into a relative path and turns bytes that are not UTF-8 into other
// characters. Tk's `selection get` is no better: it asks without the drop's
// time (Qt's sources do not answer that), reads no property of more than
// 100,000 words, and runs other events while it waits, so that a Leave that
// a compositor sends right after its drop clears tkdnd's state and the drop
// is lost.
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "platform/drop_target.h"
#include "platform/uri.h"
#include "platform/x11_selection.h"
#include "tcl/interp.h"

namespace platform {

namespace {

constexpr const char* fetch_command = "::apk::fetch_dropped_paths";

// While the dropped data is fetched, the program answers nothing else: a
// source may be silent this long, the whole fetch (of every type tried) take
// this long, and its list be this large. Real drops are far inside: 10,000
// long paths are 1 MB, and file managers send them in milliseconds.
constexpr std::chrono::milliseconds source_silence{3000};
constexpr std::chrono::milliseconds whole_fetch{10000};
constexpr std::size_t largest_list = 16 << 20;

// The types that carry dropped files, best first. PCManFM-Qt writes U+FFFD
// into its text/uri-list for a name that is not UTF-8, while its
// libfm/files keeps the name's bytes, in the same form.
constexpr const char* file_list_types[] = {"libfm/files", "text/uri-list"};

// What tkdnd must have for the program's drops to work, beyond its commands:
// its drop handler calls _GetDroppedData, which the program replaces, and
// keeps the offered types in _typelist.
constexpr const char* tkdnd_procedures[] = {
    "::tkdnd::drop_target", "::tkdnd::xdnd::_HandleXdndDrop", "::tkdnd::xdnd::_GetDroppedData"};
constexpr const char* tkdnd_typelist = "::tkdnd::xdnd::_typelist";

// Replaces tkdnd's fetch. The fetch's answer is "ok" and the paths, or why
// the drop is refused: `return -level 2` ends tkdnd's drop handler, its
// caller, with that answer. A Tcl error in the fetch still goes up to the
// handler and on to background error handling.
constexpr const char* fetch_proc_body =
    "lassign [::apk::fetch_dropped_paths $time] status paths\n"
    "if {$status ne {ok}} {return -level 2 refuse_drop}\n"
    "return $paths";

std::string this_host() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// Once the drop has been made, the drag source may have gone (closed, or
// crashed) before tkdnd answers it; Xlib's default handler would end the
// program for the error that answer raises. Tk already ignores such errors
// for its own windows.
int ignore_error(ClientData, XErrorEvent*) { return 0; }

// The dropped data, in the first of file_list_types that the source offers
// and gives, all of it within one bound.
SelectionReply fetch_file_list(tcl::Interp& interp, Time time) {
  SelectionReply reply;
  Tk_Window main_window = Tk_MainWindow(interp.get());
  if (!main_window) return reply;
  std::vector<std::string> offered =
      tcl::split_list(interp.get(), interp.call({"set", tkdnd_typelist}).get());
  const SelectionLimits limits{std::chrono::steady_clock::now() + whole_fetch, source_silence,
                               largest_list};
  for (const char* type : file_list_types) {
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) continue;
    reply = read_selection(Tk_Display(main_window), Tk_InternAtom(main_window, "XdndSelection"),
                           Tk_InternAtom(main_window, type), time, limits);
    // Only a refusal of this one type leaves the other worth asking for.
    if (reply.outcome != SelectionReply::Outcome::refused) break;
  }
  return reply;
}

// Takes the XdndDrop from tkdnd, which answers it with the wrong bit for
// "accepted" (bit 1 of data.l[1] instead of bit 0): sources then take every
// drop for refused. tkdnd's own handler still decides and delivers the drop;
// the answer is ours.
int handle_xdnd_drop(ClientData interp_data, XEvent* event) {
  if (event->type != ClientMessage) return 0;
  Tk_Window main_window = Tk_MainWindow(static_cast<tcl::Interp*>(interp_data)->get());
  if (!main_window || event->xclient.message_type != Tk_InternAtom(main_window, "XdndDrop") ||
      !Tk_IdToWindow(event->xclient.display, event->xclient.window))
    return 0;
  auto& interp = *static_cast<tcl::Interp*>(interp_data);
  // A 32-bit time, which Xlib hands over sign-extended.
  Time time = static_cast<std::uint32_t>(event->xclient.data.l[2]);
  std::string action;
  try {
    action = interp
                 .call({"::tkdnd::xdnd::_HandleXdndDrop",
                        tcl::Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(time)))})
                 .str();
  } catch (const tcl::Error&) {
    // The error is still the interpreter's result: reported, never lost.
    Tcl_BackgroundException(interp.get(), TCL_ERROR);
  }
  const bool accepted = action == "copy";
  XEvent finished{};
  finished.xclient.type = ClientMessage;
  finished.xclient.window = static_cast<Window>(event->xclient.data.l[0]);  // the source
  finished.xclient.message_type = Tk_InternAtom(main_window, "XdndFinished");
  finished.xclient.format = 32;
  // The window the source dropped on: the one that carries XdndAware.
  finished.xclient.data.l[0] = static_cast<long>(event->xclient.window);
  finished.xclient.data.l[1] = accepted ? 1 : 0;
  finished.xclient.data.l[2] =
      accepted ? static_cast<long>(Tk_InternAtom(main_window, "XdndActionCopy")) : None;
  XSendEvent(event->xclient.display, finished.xclient.window, False, NoEventMask, &finished);
  XFlush(event->xclient.display);
  return 1;
}

}  // namespace

void load_drop_support(tcl::Interp& interp) {
  tcl::Obj version = interp.call({"package", "require", "tkdnd"});
  // The program hooks into tkdnd's own procedures: one that another version
  // lacks would fail every drop later, silently; say so now instead.
  std::string missing;
  auto lacks = [&missing](const char* name) {
    missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  for (const char* procedure : tkdnd_procedures)
    if (interp.call({"info", "commands", procedure}).str().empty()) lacks(procedure);
  if (interp.call({"info", "exists", tkdnd_typelist}).str() != "1") lacks(tkdnd_typelist);
  if (!missing.empty())
    throw tcl::Error("tkdnd " + version.str() + " lacks what this program uses: " + missing);

  // Lasts as long as the display, which Tk closes when the program ends.
  Tk_Window main_window = Tk_MainWindow(interp.get());
  if (main_window)
    Tk_CreateErrorHandler(Tk_Display(main_window), BadWindow, -1, -1, ignore_error, nullptr);
  Tk_CreateGenericHandler(handle_xdnd_drop, &interp);
}

void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command,
                          const std::string& on_damaged_drop_command) {
  interp.create_command(fetch_command, [&interp, on_damaged_drop_command](tcl::Interp::Args args) {
    Tcl_WideInt time = 0;
    if (args.size() != 2 || Tcl_GetWideIntFromObj(interp.get(), args[1], &time) != TCL_OK)
      throw tcl::Error("usage: fetch_dropped_paths time");
    using Outcome = SelectionReply::Outcome;
    SelectionReply reply = fetch_file_list(interp, static_cast<Time>(time));
    std::optional<std::vector<std::string>> items;
    if (reply.outcome == Outcome::ok) items = items_of_uri_list(reply.bytes, this_host());
    // A source that refused or went away knows that nothing was dropped; a
    // list cut, mangled or held back on its way must not pass for the
    // user's, nor vanish without a word.
    if (!items) {
      if (reply.outcome == Outcome::ok || reply.outcome == Outcome::too_slow ||
          reply.outcome == Outcome::too_large)
        interp.call({on_damaged_drop_command});
      return tcl::Obj::list({"refused"});
    }
    std::vector<tcl::Obj> paths;
    for (const std::string& item : *items) paths.emplace_back(item);
    return tcl::Obj::list({"ok", tcl::Obj::list(paths)});
  });
  interp.call({"proc", "::tkdnd::xdnd::_GetDroppedData", "time", fetch_proc_body});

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
