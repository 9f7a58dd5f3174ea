// Reading what a drag source offers as a list of files: a text/uri-list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace readers {

// Undoes the %XX escapes of a URI into bytes (either letter case); text that
// is not a valid escape stays as it is. File managers escape UTF-8 bytes this
// way, and the bytes of names that are not UTF-8 too.
std::string percent_decode(std::string_view text);

// A list of exactly this many bytes, through a Wayland compositor's bridge,
// is taken as cut: a pipe's buffer, where a cut can land on a line end and
// leave every line looking whole.
constexpr std::size_t cut_list_size = 65536;

// How a list reached the program, as far as its damage goes.
struct ListArrival {
  bool in_pieces = false;  // sent in pieces (INCR), where a bridge may splice
  bool xwayland = false;   // the X server is a Wayland compositor's bridge
};

// A list read from its bytes, and what of it is still to be judged against
// the file system (`platform::list_names_what_was_dropped`) before any of it is used.
struct UriList {
  std::vector<std::string> items;
  // Arrived in pieces: every local path must name a file or a folder.
  bool every_path_must_exist = false;
  // The last line had no line end: its item must name what was dropped.
  bool last_must_be_dropped = false;
};


// The items of a text/uri-list, in order: one URI a line, the line ended by
// CRLF or a bare LF (the last line ended or not), lines that begin with '#'
// are comments, NULs after the data are dropped. A file URI of this machine
// ("file:///p", "file:/p", "file://localhost/p" or a host part equal to
// `this_host`, in any letter case) gives its path, decoded to bytes and
// otherwise untouched: spaces at either end, a raw '#' and an escape that is
// not valid belong to the name as they came, and "%2F" is a '/' like any
// other byte. Anything else, a file on another host, a URI of another scheme
// or a file URI whose name would hold a NUL among them, is kept as it came:
// never read as a path relative to this program. A list of absolute paths
// gives them as they are. Reads bytes only, never the file system.
//
// None when the list did not arrive whole (damaged):
//  - a line, a comment too, holds a control byte (a NUL, a CR that is not
//    part of a CRLF);
//  - a line is neither a URI (a scheme, then ':') nor an absolute path;
//  - a line begins inside "file://": a URI of scheme "ile", "le" or "e", or
//    an absolute path among URIs (a repeat that opens at "//" or "/");
//  - the lines mix paths and URIs: every real source sends every line as a
//    URI (file URIs, and others beside them from a browser or a file
//    manager's search), or every line as a path;
//  - the list is cut_list_size bytes long and came through XWayland;
//  - in a list of several lines, the last has no line end and cannot name
//    what was dropped: it ends inside a %XX escape, or is no local path.
// Whole lines that come twice are no damage: the same file dropped twice.
std::optional<UriList> items_of_uri_list(std::string_view data, std::string_view this_host,
                                         ListArrival arrival = {});

}  // namespace readers
