// Reading a selection that another X client owns, with Xlib directly.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

// How long and how much a transfer may take: the program answers nothing
// else meanwhile, and the owner is another program.
struct SelectionLimits {
  std::chrono::steady_clock::time_point deadline;  // the whole transfer
  std::chrono::milliseconds silence;               // at most between two signs of life
  std::size_t max_bytes;
};

struct SelectionReply {
  enum class Outcome {
    ok,
    refused,    // the owner has no data of that type, or not as 8-bit text
    gone,       // no owner any more, or another one: the data will never come
    too_slow,   // silent for `silence`, or past the deadline
    too_large,  // more than `max_bytes`
  };
  Outcome outcome = Outcome::refused;
  std::string bytes;  // when ok
};

// The bytes of `selection` converted to `target`, asked for with `time`: the
// time of the event that made the request, which some owners insist on (Qt
// answers a drop's data only to a request that carries the drop's time).
// Data of any size arrives whole, in one property read in chunks or in
// pieces (INCR).
// Only the events of a window made for the request are read meanwhile; the
// program's other events stay queued, so nothing else of the program runs
// before the data is here. The owner's going away (it ends, or its window is
// destroyed, or another client takes the selection) is seen at once through
// the XFixes extension, where the server has it.
SelectionReply read_selection(Display* display, Atom selection, Atom target, Time time,
                              const SelectionLimits& limits);

}  // namespace platform
