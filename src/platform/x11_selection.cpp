#include "platform/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = SelectionTransfer::Clock;
using Outcome = SelectionReply::Outcome;

// Properties are read this many 32-bit units at a time: a reply of any size
// is then never asked for at once.
constexpr long chunk_units = 64 * 1024;

struct XFreeDeleter {
  void operator()(unsigned char* data) const {
    if (data) XFree(data);
  }
};
using XData = std::unique_ptr<unsigned char, XFreeDeleter>;

// A window of our own that receives the data: never mapped, it gets no
// event but those of the transfer.
class RequestorWindow {
 public:
  explicit RequestorWindow(Display* display) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent,
                            InputOnly, CopyFromParent, CWEventMask, &attributes);
  }
  RequestorWindow(const RequestorWindow&) = delete;
  RequestorWindow& operator=(const RequestorWindow&) = delete;
  ~RequestorWindow() { XDestroyWindow(display_, window_); }

  Window get() const { return window_; }

 private:
  Display* display_;
  Window window_;
};

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long length = 0;  // in units of `format` bits
  std::string bytes;         // the data of an 8-bit property
};

// Reads a whole property in chunks, then deletes it (which, in a transfer in
// pieces, asks the owner for the next piece). None when it is not there or
// holds more than `max_bytes`, which is then not read at all.
std::optional<Property> take_property(Display* display, Window window, Atom name,
                                      std::size_t max_bytes, bool& too_large) {
  Property property;
  for (long offset = 0;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, bytes_after = 0;
    unsigned char* raw = nullptr;
    int status = XGetWindowProperty(display, window, name, offset, chunk_units, False,
                                    AnyPropertyType, &type, &format, &count, &bytes_after, &raw);
    XData data(raw);
    if (status != Success || type == None) return std::nullopt;
    if (offset == 0 && format == 8 && count + bytes_after > max_bytes) {
      too_large = true;
      return std::nullopt;
    }
    property.type = type;
    property.format = format;
    property.length += count;
    if (format == 8) property.bytes.append(reinterpret_cast<const char*>(raw), count);
    if (bytes_after == 0) break;
    offset += static_cast<long>(count) * format / 32;
  }
  XDeleteProperty(display, window, name);
  XFlush(display);
  return property;
}

// Tells when the selection's owner goes: XFixes reports that to a window
// that asks, and the events come to the requestor's window like the rest.
class OwnerWatch {
 public:
  OwnerWatch(Display* display, Window window, Atom selection) {
    int error_base = 0;
    if (!XFixesQueryExtension(display, &event_base_, &error_base)) return;
    watching_ = true;
    XFixesSelectSelectionInput(display, window, selection,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    // Asked after the watch began, so that no change falls between the two.
    owner_ = XGetSelectionOwner(display, selection);
  }

  bool has_owner() const { return !watching_ || owner_ != None; }

  // Whether `event` is the watch's own; `gone` is set when it says that the
  // data will not come: the owner ended, or another client owns the
  // selection now (a new drag). The same owner taking it again is no change.
  bool takes(const XEvent& event, bool& gone) const {
    if (!watching_ || event.type != event_base_ + XFixesSelectionNotify) return false;
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    gone = notify.subtype != XFixesSetSelectionOwnerNotify || notify.owner != owner_;
    return true;
  }

 private:
  bool watching_ = false;
  int event_base_ = 0;
  Window owner_ = None;
};

// Xlib's error handlers are the process's, not a connection's, and Tk's
// hands an error of a display it does not know to Xlib's default handler,
// which ends the program: so does the default handler of a connection that
// the server closed. An owner can cause either on the transfer's connection
// at will (it destroys the requestor's window, rewrites a property between
// two reads of it, or has the server kill the connection), so these take
// what happens on a transfer's connection and pass everything else on to
// the handlers that were there before.
class ConnectionErrors {
 public:
  // Installed again for each transfer and each step of it: whoever set a
  // handler since (Tk does, once, for its first error handler) is passed on
  // to from then on.
  static void install() {
    XErrorHandler error = XSetErrorHandler(on_error);
    if (error != on_error) previous_error.store(error);
    XIOErrorHandler io_error = XSetIOErrorHandler(on_io_error);
    if (io_error != on_io_error) previous_io_error.store(io_error);
  }

  // `failed` is set for an error on `display` until `forget`, which comes
  // after the display is closed (closing reads the last errors).
  static void watch(Display* display, bool* failed) {
    install();
    {
      std::lock_guard lock(mutex);
      watched.push_back({display, failed});
    }
    // Called after the IO error handler returns, in place of exit().
    XSetIOErrorExitHandler(
        display, [](Display*, void* failed) { *static_cast<bool*>(failed) = true; }, failed);
  }
  static void forget(Display* display) {
    std::lock_guard lock(mutex);
    std::erase_if(watched, [display](const Watched& w) { return w.display == display; });
  }

 private:
  struct Watched {
    Display* display;
    bool* failed;
  };

  static bool* failed_of(Display* display) {
    std::lock_guard lock(mutex);
    for (const Watched& w : watched)
      if (w.display == display) return w.failed;
    return nullptr;
  }

  static int on_error(Display* display, XErrorEvent* event) {
    if (bool* failed = failed_of(display)) {
      *failed = true;
      return 0;
    }
    // A handler set over this one that passes errors back to it would
    // otherwise send them round for ever.
    thread_local bool passing_on = false;
    XErrorHandler previous = previous_error.load();
    if (passing_on || !previous) return 0;
    passing_on = true;
    int result = previous(display, event);
    passing_on = false;
    return result;
  }

  // For a transfer's connection it returns, and Xlib calls the exit
  // handler that `watch` set.
  static int on_io_error(Display* display) {
    if (failed_of(display)) return 0;
    thread_local bool passing_on = false;
    XIOErrorHandler previous = previous_io_error.load();
    if (passing_on || !previous) return 0;
    passing_on = true;
    int result = previous(display);
    passing_on = false;
    return result;
  }

  static inline std::mutex mutex;
  static inline std::vector<Watched> watched;
  static inline std::atomic<XErrorHandler> previous_error{nullptr};
  static inline std::atomic<XIOErrorHandler> previous_io_error{nullptr};
};

// The transfer's own connection; `failed` once an X error or the loss of the
// connection has spoiled it.
class Connection {
 public:
  explicit Connection(const char* display_name) : display_(XOpenDisplay(display_name)) {
    if (display_) ConnectionErrors::watch(display_, &failed_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (!display_) return;
    XCloseDisplay(display_);
    ConnectionErrors::forget(display_);
  }

  Display* get() const { return display_; }
  bool failed() const { return failed_; }

 private:
  Display* display_;
  bool failed_ = false;
};

}  // namespace

// Members in the order of their making: the connection outlives the window
// and the watch made on it.
struct SelectionTransfer::State {
  State(const char* display_name, Atom selection, std::vector<Atom> targets, Time time,
        const SelectionLimits& limits)
      : display(display_name),
        selection(selection),
        targets(std::move(targets)),
        time(time),
        limits(limits) {
    if (!display.get()) return;
    requestor.emplace(display.get());
    owner.emplace(display.get(), requestor->get(), selection);
    property = XInternAtom(display.get(), "APK_DROPPED_DATA", False);
    incr = XInternAtom(display.get(), "INCR", False);
  }

  // Asks for the data of the current target.
  void ask() {
    last_sign = Clock::now();
    in_pieces = false;
    data.clear();
    XConvertSelection(display.get(), selection, targets[target], property, requestor->get(), time);
    XFlush(display.get());
  }

  void finish(Outcome outcome, std::string bytes = {}) {
    reply.outcome = outcome;
    reply.bytes = std::move(bytes);
    reply.in_pieces = in_pieces;
    over = true;
  }

  // The owner has no data of this type: the next one is worth asking for.
  void refused() {
    if (++target >= targets.size()) return finish(Outcome::refused);
    ask();
  }

  void handle(const XEvent& event) {
    bool gone = false;
    if (owner->takes(event, gone)) {
      if (gone) finish(Outcome::gone);
      return;
    }
    // Each event of the transfer gives the owner `silence` more, never more
    // than the deadline: a source that trickles cannot hold a drop.
    last_sign = Clock::now();
    bool too_large = false;
    if (!in_pieces) {
      // Property changes before the answer are the owner writing it.
      if (event.type != SelectionNotify) return;
      if (event.xselection.property == None) return refused();
      std::optional<Property> answer =
          take_property(display.get(), requestor->get(), property, limits.max_bytes, too_large);
      if (display.failed()) return finish(Outcome::broken);
      if (!answer) return too_large ? finish(Outcome::too_large) : refused();
      if (answer->type != incr) {
        if (answer->format != 8) return refused();
        return finish(Outcome::ok, std::move(answer->bytes));
      }
      // Deleting the INCR property asked for the first piece.
      in_pieces = true;
      return;
    }
    if (event.type != PropertyNotify || event.xproperty.atom != property ||
        event.xproperty.state != PropertyNewValue)
      return;
    std::optional<Property> piece = take_property(display.get(), requestor->get(), property,
                                                  limits.max_bytes - data.size(), too_large);
    if (display.failed()) return finish(Outcome::broken);
    if (!piece) return too_large ? finish(Outcome::too_large) : refused();
    // the empty piece ends it
    if (piece->length == 0) return finish(Outcome::ok, std::move(data));
    if (piece->format != 8) return refused();
    data += piece->bytes;
  }

  Connection display;
  std::optional<RequestorWindow> requestor;
  std::optional<OwnerWatch> owner;
  Atom selection;
  std::vector<Atom> targets;
  Time time;
  SelectionLimits limits;
  Atom property = None;
  Atom incr = None;

  std::size_t target = 0;
  Clock::time_point last_sign;
  bool in_pieces = false;
  std::string data;  // of the pieces so far
  bool over = false;
  SelectionReply reply;
};

SelectionTransfer::SelectionTransfer(const char* display_name, Atom selection,
                                     std::vector<Atom> targets, Time time,
                                     const SelectionLimits& limits)
    : state_(std::make_unique<State>(display_name, selection, std::move(targets), time, limits)) {
  if (!state_->display.get() || state_->targets.empty())
    state_->finish(Outcome::refused);
  else if (!state_->owner->has_owner())
    state_->finish(Outcome::gone);
  else
    state_->ask();
}

SelectionTransfer::~SelectionTransfer() = default;

int SelectionTransfer::connection() const {
  return state_->display.get() ? ConnectionNumber(state_->display.get()) : -1;
}

SelectionTransfer::Clock::time_point SelectionTransfer::wake_at() const {
  return std::min(state_->limits.deadline, state_->last_sign + state_->limits.silence);
}

bool SelectionTransfer::advance() {
  State& state = *state_;
  if (state.over) return true;
  ConnectionErrors::install();
  // XPending reads what the server has sent without blocking; a property
  // read may queue events of its own, which the loop then finds too.
  while (!state.over && !state.display.failed() && XPending(state.display.get()) > 0) {
    XEvent event;
    XNextEvent(state.display.get(), &event);
    state.handle(event);
  }
  // An error of a request whose answer is not waited for (the deletion of a
  // piece, the request itself) comes in with the events.
  if (!state.over && state.display.failed()) state.finish(Outcome::broken);
  if (!state.over && Clock::now() >= wake_at()) state.finish(Outcome::too_slow);
  return state.over;
}

bool SelectionTransfer::done() const { return state_->over; }

SelectionReply SelectionTransfer::take_reply() { return std::move(state_->reply); }

bool is_xwayland(Display* display) {
  int opcode = 0, event_base = 0, error_base = 0;
  // XWayland 23.1 and later have the extension; the earlier ones (Debian
  // 12's 22.1) only name their outputs after themselves, "XWAYLAND0".
  if (XQueryExtension(display, "XWAYLAND", &opcode, &event_base, &error_base)) return true;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return false;
  std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)> resources(
      XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display)), XRRFreeScreenResources);
  if (!resources) return false;
  for (int i = 0; i < resources->noutput; ++i) {
    std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)> output(
        XRRGetOutputInfo(display, resources.get(), resources->outputs[i]), XRRFreeOutputInfo);
    if (output && std::string_view(output->name, static_cast<std::size_t>(output->nameLen))
                      .starts_with("XWAYLAND"))
      return true;
  }
  return false;
}

}  // namespace platform
