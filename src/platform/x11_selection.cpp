#include "platform/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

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

Bool is_for_window(Display*, XEvent* event, XPointer window) {
  // A SelectionNotify's requestor sits where every event has its window.
  return event->xany.window == *reinterpret_cast<Window*>(window);
}

// The next event of `window`, leaving every other event in the queue; false
// once `deadline` has passed without one.
bool next_event(Display* display, Window window, Clock::time_point deadline, XEvent& event) {
  for (;;) {
    // Also reads what has arrived on the connection, without blocking.
    if (XCheckIfEvent(display, &event, is_for_window, reinterpret_cast<XPointer>(&window)))
      return true;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()));
  }
}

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

}  // namespace

SelectionReply read_selection(Display* display, Atom selection, Atom target, Time time,
                              const SelectionLimits& limits) {
  using Outcome = SelectionReply::Outcome;
  RequestorWindow requestor(display);
  OwnerWatch owner(display, requestor.get(), selection);
  if (!owner.has_owner()) return {Outcome::gone, {}};
  Atom property = XInternAtom(display, "APK_DROPPED_DATA", False);
  Atom incr = XInternAtom(display, "INCR", False);
  XConvertSelection(display, selection, target, property, requestor.get(), time);
  XFlush(display);

  XEvent event;
  bool in_pieces = false;
  bool too_large = false;
  std::string data;
  // Each event of the transfer gives the owner `silence` more, never more
  // than the deadline: a source that trickles cannot hold the program.
  for (auto last_sign = Clock::now();;) {
    if (!next_event(display, requestor.get(), std::min(limits.deadline, last_sign + limits.silence),
                    event))
      return {Outcome::too_slow, {}};
    bool gone = false;
    if (owner.takes(event, gone)) {
      if (gone) return {Outcome::gone, {}};
      continue;
    }
    last_sign = Clock::now();
    if (!in_pieces) {
      // Property changes before the answer are the owner writing it.
      if (event.type != SelectionNotify) continue;
      if (event.xselection.property == None) return {Outcome::refused, {}};
      std::optional<Property> answer =
          take_property(display, requestor.get(), property, limits.max_bytes, too_large);
      if (!answer) return {too_large ? Outcome::too_large : Outcome::refused, {}};
      if (answer->type != incr) {
        if (answer->format != 8) return {Outcome::refused, {}};
        return {Outcome::ok, std::move(answer->bytes)};
      }
      // Deleting the INCR property asked for the first piece.
      in_pieces = true;
      continue;
    }
    if (event.type != PropertyNotify || event.xproperty.atom != property ||
        event.xproperty.state != PropertyNewValue)
      continue;
    std::optional<Property> piece = take_property(display, requestor.get(), property,
                                                  limits.max_bytes - data.size(), too_large);
    if (!piece) return {too_large ? Outcome::too_large : Outcome::refused, {}};
    if (piece->length == 0) return {Outcome::ok, std::move(data)};  // the empty piece ends it
    if (piece->format != 8) return {Outcome::refused, {}};
    data += piece->bytes;
  }
}

}  // namespace platform
