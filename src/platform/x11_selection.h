// Reading a selection that another X client owns, with Xlib directly, beside
// the program's own event loop.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// How long and how much a transfer may take: the owner is another program,
// and the drop it belongs to waits for it.
struct SelectionLimits {
  std::chrono::steady_clock::time_point deadline;  // the whole transfer
  std::chrono::milliseconds silence;               // at most between two signs of life
  std::size_t max_bytes;                           // of one reading
};

struct SelectionReply {
  enum class Outcome {
    ok,
    refused,    // the owner has no data of any type asked for, or not as 8-bit text
    gone,       // no owner any more, or another one: the data will never come
    too_slow,   // silent for `silence`, or past the deadline
    too_large,  // more than `max_bytes`
    broken,     // an X error on the transfer's connection, or the connection lost
  };
  Outcome outcome = Outcome::refused;
  std::string bytes;       // when ok
  bool in_pieces = false;  // the bytes came in pieces (INCR), where a bridge may splice
};

// Whether the X server is XWayland, a Wayland compositor's bridge to X
// clients: it says so by its XWAYLAND extension, or by its outputs' names.
bool is_xwayland(Display* display);

// One transfer of the bytes of `selection`, on a connection of its own to the
// display, so that it runs beside the caller's event loop instead of in
// place of it: the caller watches `connection()` for reading and wakes the
// transfer at `wake_at()`, and calls `advance()` on either, until it returns
// true. Nothing of the transfer blocks, but each property read's round trip.
//
// It asks with `time`, the time of the event that made the request, which
// some owners insist on (Qt answers a drop's data only to a request that
// carries the drop's time), for each of `targets` in turn, the next only
// when the owner refuses the one before. Data of any size arrives whole, in
// one property read in chunks or in pieces (INCR). The owner's going away
// (it ends, or its window is destroyed, or another client takes the
// selection) is seen at once through the XFixes extension, where the server
// has it.
//
// An X error on the transfer's connection (the owner destroys the
// requestor's window, or rewrites a property between two reads of it) or
// the connection's loss ends the transfer `broken`, and never the program:
// Xlib's handlers, which are the process's, are taken over for that
// connection alone.
class SelectionTransfer {
 public:
  using Clock = std::chrono::steady_clock;

  // A transfer that is already over (`refused`) when the display cannot be
  // reached.
  SelectionTransfer(const char* display_name, Atom selection, std::vector<Atom> targets, Time time,
                    const SelectionLimits& limits);
  SelectionTransfer(const SelectionTransfer&) = delete;
  SelectionTransfer& operator=(const SelectionTransfer&) = delete;
  ~SelectionTransfer();

  // The connection's file descriptor, -1 when there is none. It is closed
  // with the transfer, whose requestor window then goes too, so that a late
  // answer of the owner's reaches nothing.
  int connection() const;
  // When a bound runs out unless the owner shows a sign of life before.
  Clock::time_point wake_at() const;
  // Handles what has arrived, and a bound that has run out; true once the
  // reply is known.
  bool advance();
  bool done() const;
  // The reply, once done.
  SelectionReply take_reply();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
