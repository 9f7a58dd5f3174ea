// Drops through the tkdnd extension (X11). tkdnd marks the window as a drop
// target (XdndAware, by its documented `tkdnd::drop_target register`) and
// sees each drag come and go; the program answers the drag's positions and
// takes its drop, reading what it needs of the drag from the XDND messages
// themselves. tkdnd 2.9 fetches the drag's data at every XdndPosition, on
// the UI thread and in a nested event loop, so that a source that holds its
// data freezes the window and the program's own handlers run inside
// tkdnd's; 2.6 answers a drop through private procedures. tkdnd's own
// fetch loses pieces of data sent in parts (a large drop), and its reading
// of a URI list splits names at white space, cuts a host part into a
// relative path and turns bytes that are not UTF-8 into other characters.
// Tk's `selection get` is no better: it asks without the drop's time (Qt's
// sources do not answer that), reads no property of more than 100,000
// words, and runs other events while it waits. The fetch here runs beside
// Tk's event loop, on a connection of its own: a source that hangs holds
// its own drop, never the window.
#include <X11/Xatom.h>
#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/drop_target.h"
#include "platform/list_judgement.h"
#include "readers/uri.h"
#include "platform/x11_selection.h"
#include "tcl/interp.h"

namespace platform {

namespace {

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

// What the program uses of tkdnd: its documented command that makes a
// window a drop target.
constexpr const char* tkdnd_commands[] = {"::tkdnd::drop_target"};

std::string this_host() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The drag source may have gone (closed, or crashed) before its types are
// read at its Enter, or before the drop is answered; Xlib's default handler
// would end the program for the error that raises. Tk already ignores such
// errors for its own windows.
int ignore_error(ClientData, XErrorEvent*) { return 0; }

struct XFreeDeleter {
  void operator()(void* data) const { XFree(data); }
};

// What the window knows of the drag over it, from the drag's XdndEnter.
struct Drag {
  Window source = None;
  std::vector<Atom> types;  // offered, in the source's order
};

// A drop whose data is under way.
struct PendingDrop {
  Display* display;  // Tk's
  Window source;
  Window target;  // the window the source dropped on: the one that carries XdndAware
  Time time;
  Atom finished;  // XdndFinished
  Atom copy;      // XdndActionCopy
  std::unique_ptr<SelectionTransfer> transfer;
  // Once the list is read, while it is judged against the file system.
  std::unique_ptr<ListJudgement> judgement;
  std::chrono::steady_clock::time_point judged_by;
  int watched = -1;  // the descriptor Tcl watches for the transfer or the judgement
  Tcl_TimerToken timer = nullptr;
};

// The source's XdndTypeList, for a source that offers more than the three
// types an XdndEnter carries. Empty when the source has gone.
std::vector<Atom> offered_type_list(Display* display, Window source, Atom property) {
  // Far more types than any source offers.
  constexpr long most_types = 4096;
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, source, property, 0, most_types, False, XA_ATOM,
                                  &actual_type, &actual_format, &count, &left, &data);
  std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  if (status != Success || actual_type != XA_ATOM || actual_format != 32 || !data) return {};
  // Xlib hands 32-bit items over as longs.
  const auto* atoms = reinterpret_cast<const unsigned long*>(data);
  return std::vector<Atom>(atoms, atoms + count);
}

// Tells the source whether the drop was taken.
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

// The program's side of XDND drops. Sees each drag's XdndEnter and XdndLeave
// on their way to tkdnd, and takes each XdndPosition and XdndDrop in its
// place (Tk runs generic handlers before the client-message handler through
// which tkdnd takes XDND messages): answers each position, and fetches a
// drop's data beside Tk's event loop, hands the paths to the program and
// answers the source. One drop at a time: while a drop's data is under way,
// a drag over the window is told that it cannot drop, and a drop made
// anyway is refused at once (docs/linux-desktops.md).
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

  void set_commands(std::string on_drop, std::string on_damaged_drop) {
    on_drop_ = std::move(on_drop);
    on_damaged_drop_ = std::move(on_damaged_drop);
  }
  // Whether a drop's data is still under way, once what has come for it
  // has been read: a drag from another program takes the selection before
  // it reaches the window, which ends the fetch, but on the fetch's own
  // connection, read in its turn.
  bool busy() {
    step();
    return pending_.has_value();
  }

 private:
  static int on_event(ClientData data, XEvent* event) {
    auto* self = static_cast<XdndDrops*>(data);
    if (event->type != ClientMessage) return 0;
    Tk_Window main_window = Tk_MainWindow(self->interp_.get());
    if (!main_window) return 0;
    const XClientMessageEvent& message = event->xclient;
    const Atom type = message.message_type;
    const bool enter = type == Tk_InternAtom(main_window, "XdndEnter");
    const bool leave = type == Tk_InternAtom(main_window, "XdndLeave");
    const bool position = type == Tk_InternAtom(main_window, "XdndPosition");
    const bool drop = type == Tk_InternAtom(main_window, "XdndDrop");
    if (!(enter || leave || position || drop) || !Tk_IdToWindow(message.display, message.window))
      return 0;
    const auto source = static_cast<Window>(message.data.l[0]);
    if (enter) self->enter(main_window, message);
    // A compositor's bridge sends a Leave right after its drop; the drop
    // has taken what it needs of the drag by then.
    if (leave && self->drag_ && self->drag_->source == source) self->drag_.reset();
    if (position) self->position(main_window, message);
    if (drop) self->drop(main_window, message);
    return position || drop;
  }

  void enter(Tk_Window main_window, const XClientMessageEvent& message) {
    Drag drag;
    drag.source = static_cast<Window>(message.data.l[0]);
    // Bit 0: more than three types, in the source's XdndTypeList.
    if (message.data.l[1] & 1) {
      drag.types = offered_type_list(message.display, drag.source,
                                     Tk_InternAtom(main_window, "XdndTypeList"));
    } else {
      for (int i = 2; i < 5; ++i)
        if (message.data.l[i] != None) drag.types.push_back(static_cast<Atom>(message.data.l[i]));
    }
    drag_ = std::move(drag);
  }

  // The file-list types that the drag offers, best first; none when it offers none.
  static std::vector<Atom> file_lists(Tk_Window main_window, const Drag& drag) {
    std::vector<Atom> found;
    for (const char* name : file_list_types) {
      Atom type = Tk_InternAtom(main_window, name);
      if (std::find(drag.types.begin(), drag.types.end(), type) != drag.types.end())
        found.push_back(type);
    }
    return found;
  }

  // Anywhere over the window: a drop of files is taken (copied) unless
  // another drop's data is under way. The empty rectangle asks for every
  // move.
  void position(Tk_Window main_window, const XClientMessageEvent& message) {
    const auto source = static_cast<Window>(message.data.l[0]);
    const bool accept = drag_ && drag_->source == source &&
                        !file_lists(main_window, *drag_).empty() && !busy();
    XEvent status{};
    status.xclient.type = ClientMessage;
    status.xclient.window = source;
    status.xclient.message_type = Tk_InternAtom(main_window, "XdndStatus");
    status.xclient.format = 32;
    status.xclient.data.l[0] = static_cast<long>(message.window);
    status.xclient.data.l[1] = (accept ? 1 : 0) | 2;
    status.xclient.data.l[4] =
        accept ? static_cast<long>(Tk_InternAtom(main_window, "XdndActionCopy")) : None;
    XSendEvent(message.display, source, False, NoEventMask, &status);
    XFlush(message.display);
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
    // The drop ends the drag, whatever becomes of it.
    std::optional<Drag> drag = std::exchange(drag_, std::nullopt);
    if (busy()) return send_finished(drop, false);
    // A source whose Enter the window has not seen offers nothing it knows.
    if (!drag || drag->source != drop.source) return send_finished(drop, false);
    std::vector<Atom> targets = file_lists(main_window, *drag);
    if (targets.empty()) return send_finished(drop, false);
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
    std::optional<readers::UriList> list;
    if (reply.outcome == Outcome::ok)
      list = readers::items_of_uri_list(reply.bytes, this_host(), {reply.in_pieces, xwayland_});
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
    if (damaged) call_program({on_damaged_drop_});
    send_finished(drop, false);
  }

  void accept(const PendingDrop& drop, const std::vector<std::string>& items) {
    std::vector<tcl::Obj> paths;
    for (const std::string& item : items) paths.emplace_back(item);
    send_finished(drop, deliver(tcl::Obj::list(paths)));
  }

  // Hands the paths to the program; whether it took them.
  bool deliver(tcl::Obj paths) {
    return call_program({on_drop_, std::move(paths)}).value_or("") == "copy";
  }

  // The program's answer; an error is reported, never lost.
  std::optional<std::string> call_program(std::initializer_list<tcl::Obj> words) {
    try {
      return interp_.call(words).str();
    } catch (const tcl::Error&) {
      // The error is still the interpreter's result.
      Tcl_BackgroundException(interp_.get(), TCL_ERROR);
      return std::nullopt;
    }
  }

  tcl::Interp& interp_;
  std::string on_drop_;
  std::string on_damaged_drop_;
  std::optional<Drag> drag_;
  bool xwayland_ = false;
  std::optional<PendingDrop> pending_;
};

XdndDrops& drops_of(tcl::Interp& interp) {
  auto* drops = static_cast<XdndDrops*>(Tcl_GetAssocData(interp.get(), assoc_key, nullptr));
  if (!drops) throw tcl::Error("drop support is not loaded");
  return *drops;
}

}  // namespace

void load_drop_support(tcl::Interp& interp) {
  tcl::Obj version = interp.call({"package", "require", "tkdnd"});
  // A tkdnd without what the program uses would fail every drop later,
  // silently; say so now instead.
  std::string missing;
  for (const char* command : tkdnd_commands)
    if (interp.call({"info", "commands", command}).str().empty())
      missing += (missing.empty() ? "" : ", ") + std::string(command);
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
  drops.set_commands(on_drop_command, on_damaged_drop_command);
  for (const std::string& window : widgets)
    interp.call({"tkdnd::drop_target", "register", window, "DND_Files"});
}

}  // namespace platform
