// Reading what a drag source offers as a list of files: a text/uri-list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Undoes the %XX escapes of a URI into bytes (either letter case); text that
// is not a valid escape stays as it is. File managers escape UTF-8 bytes this
// way, and the bytes of names that are not UTF-8 too.
std::string percent_decode(std::string_view text);

// The items of a text/uri-list, in order: one URI a line, the line ended by
// CRLF or a bare LF, lines that begin with '#' are comments. A file URI of
// this machine ("file:///p", "file:/p", "file://localhost/p" or a host part
// equal to `this_host`, in any letter case) gives its path, decoded to bytes
// and otherwise untouched (spaces some sources leave unescaped included).
// Anything else, a file on another host among them, is kept as it came:
// never read as a path relative to this program.
// None when the list did not arrive whole: a line holds a control byte, or
// is neither a URI nor an absolute path, or the last of several lines has no
// line end. Whole lines that come twice are no damage: the same file dropped
// twice.
std::optional<std::vector<std::string>> items_of_uri_list(std::string_view data,
                                                          std::string_view this_host);

}  // namespace platform
