// Reading a selection that another X client owns, with Xlib directly.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// The bytes of `selection` converted to `target`, asked for with `time`: the
// time of the event that made the request, which some owners insist on (Qt
// answers a drop's data only to a request that carries the drop's time).
// Data of any size arrives whole, in one property read in chunks or in
// pieces (INCR).
// Only the events of a window made for the request are read meanwhile; the
// program's other events stay queued, so nothing else of the program runs
// before the data is here. None when the owner refuses, has gone away,
// sends data that is not 8-bit, or is silent for `patience`.
std::optional<std::string> read_selection(Display* display, Atom selection, Atom target, Time time,
                                          std::chrono::milliseconds patience);

}  // namespace platform
