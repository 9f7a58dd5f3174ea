// Drops through the tkdnd extension (X11). tkdnd keeps the XDND conversation
// with the drag source; the dropped data itself is fetched and read here.
// tkdnd's own fetch loses pieces of data sent in parts (a large drop), and
// its reading of a URI list splits names at white space, cuts a host part
// into a relative path and turns bytes that are not UTF-8 into other
// characters. Tk's `selection get` is no better: it asks without the drop's
// time (Qt's sources do not answer that), reads no property of more than
// 100,000 words, and runs other events while it waits, so that a Leave that
// a compositor sends right after its drop clears tkdnd's state and the drop
// is lost. The fetch here runs beside Tk's event loop, on a connection of
// its own: a source that hangs holds its own drop, never the window.
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/drop_target.h"
#include "platform/list_judgement.h"
#include "platform/uri.h"
#include "platform/x11_selection.h"
#include "tcl/interp.h"

namespace platform {

namespace {

constexpr const char* fetch_command = "::apk::fetch_dropped_paths";
constexpr const char* position_command = "::apk::drop_position";
constexpr const char* assoc_key = "apk::xdnd_drops";

// A source may be silent this long, the whole fetch (of every type tried)
// take this long, and its list be this large. Real
// drops are far inside: 10,000 long paths are 1 MB, and file managers send
// them in milliseconds.
constexpr std::chrono::milliseconds source_silence{3000};
constexpr std::chrono::milliseconds whole_fetch{10000};
constexpr std::size_t largest_list = 16 << 20;
// A list judged against the file system must be judged within this. 10,000
// local files take milliseconds, and on a share that answers each look-up
// in a few milliseconds a few seconds; a server that stopped answering
// (sshfs and NFS's hard mounts wait for good) holds the drop no longer.
constexpr std::chrono::milliseconds whole_judgement{30000};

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
// tkdnd's record of the drag, which its drop handler reads. Events that
// come while the data is fetched change it (a Leave that a compositor sends
// right after its drop empties it, a new drag's Enter replaces it): it is
// kept at the drop and put back for the drop handler.
constexpr const char* tkdnd_drag_state[] = {"::tkdnd::xdnd::_types",
                                            "::tkdnd::xdnd::_typelist",
                                            "::tkdnd::xdnd::_actionlist",
                                            "::tkdnd::xdnd::_pressedkeys",
                                            "::tkdnd::xdnd::_action",
                                            "::tkdnd::xdnd::_common_drag_source_types",
                                            "::tkdnd::xdnd::_common_drop_target_types",
                                            "::tkdnd::xdnd::_drag_source",
                                            "::tkdnd::xdnd::_drop_target"};
constexpr const char* tkdnd_common_types = "::tkdnd::xdnd::_common_drag_source_types";

// Replaces tkdnd's fetch, which its drop handler calls once the data is
// here: "ok" and the paths, or `return -level 2` ends the handler, its
// caller, with a refusal (a drop that did not come through the program).
constexpr const char* fetch_proc_body =
    "lassign [::apk::fetch_dropped_paths] status paths\n"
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

// A drop whose data is under way.
struct PendingDrop {
  Display* display;  // Tk's
  Window source;
  Window target;  // the window the source dropped on: the one that carries XdndAware
  Time time;
  Atom finished;                     // XdndFinished
  Atom copy;                         // XdndActionCopy
  std::vector<tcl::Obj> drag_state;  // tkdnd_drag_state at the drop
  std::unique_ptr<SelectionTransfer> transfer;
  // Once the list is read, while it is judged against the file system.
  std::unique_ptr<ListJudgement> judgement;
  std::chrono::steady_clock::time_point judged_by;
  int watched = -1;  // the descriptor Tcl watches for the transfer or the judgement
  Tcl_TimerToken timer = nullptr;
};

// Tells the source whether the drop was taken. tkdnd's own answer set the
// wrong bit for "accepted" (bit 1 of data.l[1] instead of bit 0): sources
// took every drop for refused.
void send_finished(const PendingDrop& drop, bool accepted) {
  XEvent finished{};
  finished.xclient.type = ClientMessage;
  finished.xclient.window = drop.source;
  finished.xclient.message_type = drop.finished;
  finished.xclient.format = 32;
  finished.xclient.data.l[0] = static_cast<long>(drop.target);
  finished.xclient.data.l[1] = accepted ? 1 : 0;
  finished.xclient.data.l[2] = accepted ? static_cast<long>(drop.copy) : None;
  XSendEvent(drop.display, drop.source, False, NoEventMask, &finished);
  XFlush(drop.display);
}

// The program's side of XDND drops: takes each XdndDrop from tkdnd, fetches
// its data beside Tk's event loop, and only then has tkdnd's own handler
// deliver the drop, and answers the source. One drop at a time: while a
// drop's data is under way, a drag over the window is told that it cannot
// drop, and a drop made anyway is refused at once (docs/linux-desktops.md).
class XdndDrops {
 public:
  explicit XdndDrops(tcl::Interp& interp) : interp_(interp) {
    Tk_CreateGenericHandler(on_event, this);
    if (Tk_Window main_window = Tk_MainWindow(interp.get())) {
      Tk_CreateEventHandler(main_window, StructureNotifyMask, on_main_window_event, this);
      xwayland_ = is_xwayland(Tk_Display(main_window));
    }
  }
  XdndDrops(const XdndDrops&) = delete;
  XdndDrops& operator=(const XdndDrops&) = delete;
  ~XdndDrops() {
    Tk_DeleteGenericHandler(on_event, this);
    if (pending_) unwatch(*pending_);
  }

  void set_on_damaged_drop(std::string command) { on_damaged_drop_ = std::move(command); }
  // Whether a drop's data is still under way, once what has come for it
  // has been read: a drag from another program takes the selection before
  // it reaches the window, which ends the fetch, but on the fetch's own
  // connection, read in its turn.
  bool busy() {
    step();
    return pending_.has_value();
  }
  // The paths of the drop that tkdnd's handler is delivering, if any.
  const std::optional<tcl::Obj>& delivered() const { return delivered_; }

 private:
  static int on_event(ClientData data, XEvent* event) {
    auto* self = static_cast<XdndDrops*>(data);
    if (event->type != ClientMessage) return 0;
    Tk_Window main_window = Tk_MainWindow(self->interp_.get());
    if (!main_window || event->xclient.message_type != Tk_InternAtom(main_window, "XdndDrop") ||
        !Tk_IdToWindow(event->xclient.display, event->xclient.window))
      return 0;
    self->drop(main_window, event->xclient);
    return 1;
  }

  static void on_readable(ClientData data, int) { static_cast<XdndDrops*>(data)->step(); }

  static void on_timer(ClientData data) {
    auto* self = static_cast<XdndDrops*>(data);
    if (self->pending_) self->pending_->timer = nullptr;
    self->step();
  }

  // The window closes during a transfer: the source learns that nothing
  // was taken, while the display is still there to tell it.
  static void on_main_window_event(ClientData data, XEvent* event) {
    auto* self = static_cast<XdndDrops*>(data);
    if (event->type != DestroyNotify || !self->pending_) return;
    PendingDrop drop = self->take_pending();
    send_finished(drop, false);
  }

  void drop(Tk_Window main_window, const XClientMessageEvent& message) {
    PendingDrop drop{};
    drop.display = message.display;
    drop.source = static_cast<Window>(message.data.l[0]);
    drop.target = message.window;
    // A 32-bit time, which Xlib hands over sign-extended.
    drop.time = static_cast<std::uint32_t>(message.data.l[2]);
    drop.finished = Tk_InternAtom(main_window, "XdndFinished");
    drop.copy = Tk_InternAtom(main_window, "XdndActionCopy");
    if (busy()) return send_finished(drop, false);
    std::vector<Atom> targets;
    try {
      for (const char* name : tkdnd_drag_state)
        drop.drag_state.push_back(interp_.call({"set", name}));
      // tkdnd saw no type here that the window takes: its handler would refuse.
      if (tcl::split_list(interp_.get(), interp_.call({"set", tkdnd_common_types}).get()).empty())
        return send_finished(drop, false);
      std::vector<std::string> offered =
          tcl::split_list(interp_.get(), interp_.call({"set", tkdnd_typelist}).get());
      for (const char* type : file_list_types)
        if (std::find(offered.begin(), offered.end(), type) != offered.end())
          targets.push_back(Tk_InternAtom(main_window, type));
    } catch (const tcl::Error&) {
      Tcl_BackgroundException(interp_.get(), TCL_ERROR);
      return send_finished(drop, false);
    }
    const SelectionLimits limits{std::chrono::steady_clock::now() + whole_fetch, source_silence,
                                 largest_list};
    drop.transfer = std::make_unique<SelectionTransfer>(DisplayString(drop.display),
                                                        Tk_InternAtom(main_window, "XdndSelection"),
                                                        std::move(targets), drop.time, limits);
    pending_ = std::move(drop);
    step();
  }

  // Moves the transfer or the judgement on, and waits for its next event
  // or bound.
  void step() {
    if (!pending_) return;
    PendingDrop& drop = *pending_;
    std::chrono::steady_clock::time_point wake_at;
    if (drop.judgement) {
      if (drop.judgement->verdict() || std::chrono::steady_clock::now() >= drop.judged_by)
        return judged();
      wake_at = drop.judged_by;
    } else {
      if (drop.transfer->advance()) return complete();
      wake_at = drop.transfer->wake_at();
    }
    if (drop.watched < 0) {
      drop.watched = drop.judgement ? drop.judgement->descriptor() : drop.transfer->connection();
      Tcl_CreateFileHandler(drop.watched, TCL_READABLE, on_readable, this);
    }
    if (drop.timer) Tcl_DeleteTimerHandler(drop.timer);
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(wake_at - std::chrono::steady_clock::now());
    drop.timer = Tcl_CreateTimerHandler(static_cast<int>(std::max<long long>(left.count(), 0)),
                                        on_timer, this);
  }

  static void unwatch(PendingDrop& drop) {
    // Before the transfer closes its connection: Tcl must not watch a
    // closed descriptor.
    if (drop.watched >= 0) Tcl_DeleteFileHandler(drop.watched);
    drop.watched = -1;
    if (drop.timer) Tcl_DeleteTimerHandler(drop.timer);
    drop.timer = nullptr;
  }

  PendingDrop take_pending() {
    PendingDrop drop = std::move(*pending_);
    pending_.reset();
    unwatch(drop);
    return drop;
  }

  void complete() {
    using Outcome = SelectionReply::Outcome;
    SelectionReply reply = pending_->transfer->take_reply();
    std::optional<UriList> list;
    if (reply.outcome == Outcome::ok)
      list = items_of_uri_list(reply.bytes, this_host(), {reply.in_pieces, xwayland_});
    if (list && (list->every_path_must_exist || list->last_must_be_dropped)) {
      // The drop stays pending, the window answering, while its list is
      // judged against the file system.
      unwatch(*pending_);
      pending_->transfer.reset();
      pending_->judgement = std::make_unique<ListJudgement>(std::move(*list), path_kind);
      pending_->judged_by = std::chrono::steady_clock::now() + whole_judgement;
      return step();
    }
    PendingDrop drop = take_pending();
    drop.transfer.reset();
    // A source that refused or went away knows that nothing was dropped.
    if (!list)
      return refuse(drop, reply.outcome != Outcome::refused && reply.outcome != Outcome::gone);
    accept(drop, list->items);
  }

  // The judgement has a verdict, or ran out of time: a list that could not
  // be judged is not taken for the user's.
  void judged() {
    PendingDrop drop = take_pending();
    if (drop.judgement->verdict().value_or(false))
      return accept(drop, drop.judgement->list().items);
    refuse(drop, true);
  }

  // A list cut, mangled or held back on its way must not pass for the
  // user's, nor vanish without a word (`damaged`).
  void refuse(const PendingDrop& drop, bool damaged) {
    if (damaged) {
      try {
        interp_.call({on_damaged_drop_});
      } catch (const tcl::Error&) {
        Tcl_BackgroundException(interp_.get(), TCL_ERROR);
      }
    }
    send_finished(drop, false);
  }

  void accept(const PendingDrop& drop, const std::vector<std::string>& items) {
    std::vector<tcl::Obj> paths;
    for (const std::string& item : items) paths.emplace_back(item);
    send_finished(drop, deliver(drop, tcl::Obj::list(paths)) == "copy");
  }

  // Has tkdnd's handler deliver the drop as it was at the drop, and puts
  // back whatever tkdnd knows of a drag now. Returns the action.
  std::string deliver(const PendingDrop& drop, tcl::Obj paths) {
    std::vector<tcl::Obj> now;
    std::string action;
    try {
      for (const char* name : tkdnd_drag_state) now.push_back(interp_.call({"set", name}));
      for (std::size_t i = 0; i < now.size(); ++i)
        interp_.call({"set", tkdnd_drag_state[i], drop.drag_state[i]});
      delivered_ = tcl::Obj::list({"ok", std::move(paths)});
      action = interp_
                   .call({"::tkdnd::xdnd::_HandleXdndDrop",
                          tcl::Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(drop.time)))})
                   .str();
    } catch (const tcl::Error&) {
      // The error is still the interpreter's result: reported, never lost.
      Tcl_BackgroundException(interp_.get(), TCL_ERROR);
    }
    delivered_.reset();
    try {
      for (std::size_t i = 0; i < now.size(); ++i)
        interp_.call({"set", tkdnd_drag_state[i], now[i]});
    } catch (const tcl::Error&) {
      Tcl_BackgroundException(interp_.get(), TCL_ERROR);
    }
    return action;
  }

  tcl::Interp& interp_;
  std::string on_damaged_drop_;
  bool xwayland_ = false;
  std::optional<PendingDrop> pending_;
  std::optional<tcl::Obj> delivered_;
};

XdndDrops& drops_of(tcl::Interp& interp) {
  auto* drops = static_cast<XdndDrops*>(Tcl_GetAssocData(interp.get(), assoc_key, nullptr));
  if (!drops) throw tcl::Error("drop support is not loaded");
  return *drops;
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
  for (const char* variable : tkdnd_drag_state)
    if (interp.call({"info", "exists", variable}).str() != "1") lacks(variable);
  if (!missing.empty())
    throw tcl::Error("tkdnd " + version.str() + " lacks what this program uses: " + missing);

  // Lasts as long as the display, which Tk closes when the program ends.
  Tk_Window main_window = Tk_MainWindow(interp.get());
  if (main_window)
    Tk_CreateErrorHandler(Tk_Display(main_window), BadWindow, -1, -1, ignore_error, nullptr);
  // The interpreter owns it from here, and deletes it with itself.
  Tcl_SetAssocData(
      interp.get(), assoc_key,
      [](ClientData data, Tcl_Interp*) {
        std::unique_ptr<XdndDrops>(static_cast<XdndDrops*>(data));
      },
      std::make_unique<XdndDrops>(interp).release());
}

void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command,
                          const std::string& on_damaged_drop_command) {
  XdndDrops& drops = drops_of(interp);
  drops.set_on_damaged_drop(on_damaged_drop_command);
  interp.create_command(fetch_command, [&drops](tcl::Interp::Args) {
    return drops.delivered() ? *drops.delivered() : tcl::Obj::list({"refused"});
  });
  interp.call({"proc", "::tkdnd::xdnd::_GetDroppedData", "time", fetch_proc_body});
  // tkdnd's answer to each position over the window: the action, or a
  // refusal while another drop's data is under way.
  interp.create_command(position_command, [&drops](tcl::Interp::Args) {
    return tcl::Obj(drops.busy() ? "refuse_drop" : "copy");
  });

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
    interp.call({"bind", window, "<<DropPosition>>", tcl::Obj::list({position_command})});
  }
}

}  // namespace platform
