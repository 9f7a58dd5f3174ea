// An XDND drag source that speaks the protocol with Xlib itself, without a
// pointer, the way other toolkits' sources behave: it answers only requests
// that carry the drop's time (as Qt does), sends data of any size in one
// property (as Qt does) or in pieces (INCR, as GTK and Tk do), and can do
// what a compositor's bridge does after the drop (wlroots sends a Leave
// right after it).
//
//   xdnd_source [options] X Y
//     --offer TYPE=FILE  offers TYPE with the bytes of FILE (in this order)
//     --any-time         answers requests whatever time they carry
//     --incr N           sends data of more than N bytes in pieces of N
//     --trickle MS       waits MS milliseconds before each piece
//     --after-drop WHAT  leave: an XdndLeave right after the drop;
//                        enter: a new XdndEnter and XdndPosition;
//                        vanish: the source ends without answering;
//                        die: the source ends when the data is asked for
//                        (as one killed while it prepares the data);
//                        silent: the source never answers a request
//     --chromium FORM    sends each offered URI list as Chromium does: the
//                        URIs joined by LF (FORM x11) or by CRLF (wayland),
//                        nothing after the last
//     --hold MS          waits MS milliseconds after each request before it
//                        answers, deaf meanwhile (as a file manager that
//                        hangs on a slow disk); prints "held TYPE" first
//     --stop-after-first-piece
//                        sends the first piece of a transfer in pieces and
//                        then nothing more, alive; prints "stopped"
//     --types-in-enter   names the offered types (three at most) in XdndEnter
//                        itself and sets no XdndTypeList, as sources do
//                        that offer three or fewer
//     --break WHAT       what a source can do to the requestor's connection:
//                        window-gone: destroys the requestor's window right
//                        after it answered with a property on it;
//                        window-gone-in-pieces: the same after the first
//                        piece of a transfer in pieces;
//                        kill: has the server close the requestor's
//                        connection (XKillClient) once asked
//     --second-drop      once the first request is answered, drags again
//                        from the same window and drops whatever the
//                        target's status said; prints "second status 0|1"
//                        and waits for two XdndFinished
//     --wait-finished S  waits S seconds of silence for XdndFinished (20)
//
// Drops on the XdndAware window under the root point X,Y. Prints
// "aware 0x…" (the window it found), "dropped µs" (the wall-clock time of
// the drop, for benchmarks), then "requested TYPE" for each request
// it answered ("ignored TYPE" when silent), and "finished 0x… accepted ACTION" (the window that the
// target's XdndFinished names, whether it took the drop, the action) or
// "no finished" after 20 s (--wait-finished) without one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

Display* display;
Window source;

Atom atom(const char* name) { return XInternAtom(display, name, False); }

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "xdnd_source: %s\n", message.c_str());
  std::exit(2);
}

// The target may go away at any time; that is no error of the source's.
int ignore_error(Display*, XErrorEvent*) { return 0; }

void send_message(Window target, const char* type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  long data[5] = {l0, l1, l2, l3, l4};
  std::memcpy(event.xclient.data.l, data, sizeof data);
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// The server's time now: a property change on our own window tells it.
Time server_time() {
  XChangeProperty(display, source, atom("XDND_SOURCE_TIME"), XA_STRING, 8, PropModeAppend, nullptr,
                  0);
  XEvent event;
  XWindowEvent(display, source, PropertyChangeMask, &event);
  return event.xproperty.time;
}

bool has_property(Window window, Atom name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, 1, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success)
    return false;
  if (data) XFree(data);
  return type != None;
}

// The outermost XdndAware window under the point, as toolkits look for it.
Window aware_window_at(int x, int y) {
  Window root = DefaultRootWindow(display), window = root, child = None;
  int wx, wy;
  while (XTranslateCoordinates(display, root, window, x, y, &wx, &wy, &child) && child != None) {
    window = child;
    if (has_property(window, atom("XdndAware"))) return window;
  }
  return None;
}

bool next_event(XEvent& event, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!XPending(display)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()));
  }
  XNextEvent(display, &event);
  return true;
}

// Chromium's SetFilenames on X11 joins the file URIs with "\n", its
// Wayland provider with "\r\n"; neither ends the last one.
std::string joined_as_chromium(const std::string& list, const std::string& form) {
  std::string separator = form == "x11" ? "\n" : form == "wayland" ? "\r\n" : "";
  if (separator.empty()) fail("--chromium x11|wayland");
  std::istringstream lines(list);
  std::string joined;
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty()) continue;
    joined += (joined.empty() ? "" : separator) + line;
  }
  return joined;
}

// A transfer in pieces to one requestor: the next piece goes when the
// requestor has deleted the last one.
struct Transfer {
  std::string data;
  Atom type;
  std::size_t sent = 0;
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> offers;
  bool any_time = false;
  std::size_t incr = 0;
  long trickle_ms = 0;
  std::string after_drop;
  std::string chromium;
  long hold_ms = 0;
  bool stop_after_first_piece = false;
  int wait_finished = 20;
  bool second_drop = false;
  bool types_in_enter = false;
  std::string break_what;
  std::vector<std::string> point;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&] {
      if (++i >= argc) fail("missing value for " + arg);
      return std::string(argv[i]);
    };
    if (arg == "--offer") {
      std::string offer = value();
      std::size_t equals = offer.find('=');
      if (equals == std::string::npos) fail("--offer TYPE=FILE");
      std::ifstream file(offer.substr(equals + 1), std::ios::binary);
      if (!file) fail("cannot read " + offer.substr(equals + 1));
      offers.emplace_back(offer.substr(0, equals),
                          std::string(std::istreambuf_iterator<char>(file), {}));
    } else if (arg == "--any-time") {
      any_time = true;
    } else if (arg == "--incr") {
      incr = std::stoul(value());
    } else if (arg == "--trickle") {
      trickle_ms = std::stol(value());
    } else if (arg == "--after-drop") {
      after_drop = value();
    } else if (arg == "--chromium") {
      chromium = value();
    } else if (arg == "--hold") {
      hold_ms = std::stol(value());
    } else if (arg == "--stop-after-first-piece") {
      stop_after_first_piece = true;
    } else if (arg == "--types-in-enter") {
      types_in_enter = true;
    } else if (arg == "--break") {
      break_what = value();
    } else if (arg == "--wait-finished") {
      wait_finished = std::stoi(value());
    } else if (arg == "--second-drop") {
      second_drop = true;
    } else {
      point.push_back(arg);
    }
  }
  if (!chromium.empty())
    for (auto& offer : offers)
      if (offer.first == "text/uri-list") offer.second = joined_as_chromium(offer.second, chromium);
  if (point.size() != 2 || offers.empty())
    fail("usage: xdnd_source [options] --offer TYPE=FILE X Y");

  display = XOpenDisplay(nullptr);
  if (!display) fail("cannot open the display");
  XSetErrorHandler(ignore_error);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  source = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent,
                         InputOnly, CopyFromParent, CWEventMask, &attributes);

  Window target = aware_window_at(std::stoi(point[0]), std::stoi(point[1]));
  if (target == None) fail("no XdndAware window there");
  std::printf("aware 0x%lx\n", target);
  std::fflush(stdout);

  std::vector<Atom> types;
  for (const auto& offer : offers) types.push_back(atom(offer.first.c_str()));
  if (types_in_enter && types.size() > 3) fail("--types-in-enter takes three types at most");
  if (!types_in_enter)
    XChangeProperty(display, source, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(types.data()), static_cast<int>(types.size()));
  // version 5; bit 0: the types are in XdndTypeList
  long in_enter[3] = {};
  if (types_in_enter) std::copy(types.begin(), types.end(), in_enter);
  Time time = server_time();
  XSetSelectionOwner(display, atom("XdndSelection"), source, time);

  const long position = (std::stol(point[0]) << 16) | std::stol(point[1]);
  auto enter = [&] {
    send_message(target, "XdndEnter", source, (5L << 24) | (types_in_enter ? 0 : 1), in_enter[0],
                 in_enter[1], in_enter[2]);
    send_message(target, "XdndPosition", source, 0, position, time, atom("XdndActionCopy"));
  };
  enter();
  // The target answers each position; it must take this one.
  for (XEvent event;;) {
    if (!next_event(event, 10)) fail("no XdndStatus");
    if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
      if (!(event.xclient.data.l[1] & 1)) fail("the target refused the position");
      break;
    }
  }

  // --second-drop: a new drag from the same window while the first drop's
  // data is under way, dropped whatever the status says. Other events wait
  // in the queue for the main loop.
  auto drag_again = [&] {
    Time again = server_time();
    XSetSelectionOwner(display, atom("XdndSelection"), source, again);
    send_message(target, "XdndEnter", source, (5L << 24) | 1, 0, 0, 0);
    send_message(target, "XdndPosition", source, 0, position, again, atom("XdndActionCopy"));
    auto is_status = [](Display*, XEvent* event, XPointer) -> Bool {
      return event->type == ClientMessage &&
             event->xclient.message_type == XInternAtom(event->xany.display, "XdndStatus", True);
    };
    XEvent status;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!XCheckIfEvent(display, &status, is_status, nullptr)) {
      if (std::chrono::steady_clock::now() > deadline) fail("no XdndStatus for the second drag");
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 50);
    }
    std::printf("second status %ld\n", status.xclient.data.l[1] & 1);
    std::fflush(stdout);
    send_message(target, "XdndDrop", source, 0, again, 0, 0);
  };
  bool dragged_again = false;
  int finished_left = second_drop ? 2 : 1;

  Time drop_time = server_time();
  send_message(target, "XdndDrop", source, 0, drop_time, 0, 0);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  std::printf("dropped %lld\n", now.tv_sec * 1000000LL + now.tv_nsec / 1000);
  std::fflush(stdout);
  if (after_drop == "leave") {
    send_message(target, "XdndLeave", source, 0, 0, 0, 0);
  } else if (after_drop == "enter") {
    enter();
  } else if (after_drop == "vanish") {
    return 0;
  }

  std::map<std::pair<Window, Atom>, Transfer> transfers;  // by requestor and property
  for (XEvent event;;) {
    if (!next_event(event, wait_finished)) {
      std::printf("no finished\n");
      return 0;
    }
    if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
      const long* l = event.xclient.data.l;
      char* action = l[2] ? XGetAtomName(display, static_cast<Atom>(l[2])) : nullptr;
      std::printf("finished 0x%lx %ld %s\n", static_cast<unsigned long>(l[0]), l[1] & 1,
                  action ? action : "None");
      if (action) XFree(action);
      std::fflush(stdout);
      if (--finished_left == 0) return 0;
      continue;
    }
    if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      if (after_drop == "die") return 0;
      if (break_what == "kill") {
        XKillClient(display, request.requestor);
        XFlush(display);
        std::printf("killed\n");
        std::fflush(stdout);
        continue;
      }
      if (after_drop == "silent") {
        char* name = XGetAtomName(display, request.target);
        std::printf("ignored %s\n", name);
        std::fflush(stdout);
        XFree(name);
        continue;
      }
      // Qt finds the drop by the request's time and ignores any other.
      if (!any_time && request.time != drop_time) continue;
      if (hold_ms) {
        char* held = XGetAtomName(display, request.target);
        std::printf("held %s\n", held);
        std::fflush(stdout);
        XFree(held);
        usleep(static_cast<useconds_t>(hold_ms) * 1000);
      }
      XEvent notify{};
      notify.xselection.type = SelectionNotify;
      notify.xselection.requestor = request.requestor;
      notify.xselection.selection = request.selection;
      notify.xselection.target = request.target;
      notify.xselection.time = request.time;
      notify.xselection.property = None;
      char* name = XGetAtomName(display, request.target);
      for (const auto& offer : offers) {
        if (offer.first != name) continue;
        std::string data = offer.second;
        if (incr && data.size() > incr) {
          XSelectInput(display, request.requestor, PropertyChangeMask);
          long size = static_cast<long>(data.size());
          XChangeProperty(display, request.requestor, request.property, atom("INCR"), 32,
                          PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
          transfers[{request.requestor, request.property}] = Transfer{data, request.target};
        } else {
          XChangeProperty(display, request.requestor, request.property, request.target, 8,
                          PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(data.size()));
        }
        notify.xselection.property = request.property;
        std::printf("requested %s\n", name);
        std::fflush(stdout);
      }
      XFree(name);
      XSendEvent(display, request.requestor, False, NoEventMask, &notify);
      if (break_what == "window-gone") XDestroyWindow(display, request.requestor);
      XFlush(display);
      if (second_drop && !dragged_again) {
        dragged_again = true;
        drag_again();
      }
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      auto found = transfers.find({event.xproperty.window, event.xproperty.atom});
      if (found == transfers.end() || found->second.done) continue;
      Transfer& transfer = found->second;
      if (stop_after_first_piece && transfer.sent > 0) {
        transfer.done = true;
        std::printf("stopped\n");
        std::fflush(stdout);
        continue;
      }
      if (trickle_ms) usleep(static_cast<useconds_t>(trickle_ms) * 1000);
      std::size_t size = std::min(incr, transfer.data.size() - transfer.sent);
      XChangeProperty(display, event.xproperty.window, event.xproperty.atom, transfer.type, 8,
                      PropModeReplace,
                      reinterpret_cast<const unsigned char*>(transfer.data.data() + transfer.sent),
                      static_cast<int>(size));
      transfer.sent += size;
      transfer.done = size == 0;  // the empty piece that ends it has gone
      if (break_what == "window-gone-in-pieces") {
        // The piece's PropertyNotify has gone out; the reading of it fails.
        XDestroyWindow(display, event.xproperty.window);
        transfer.done = true;
      }
      XFlush(display);
    }
  }
}
