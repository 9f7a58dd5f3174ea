// Reading what a drag source offers as a list of files: a text/uri-list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filesystem.h"

namespace platform {

// Undoes the %XX escapes of a URI into bytes (either letter case); text that
// is not a valid escape stays as it is. File managers escape UTF-8 bytes this
// way, and the bytes of names that are not UTF-8 too.
std::string percent_decode(std::string_view text);

// A list of exactly this many bytes is taken as cut: a pipe's buffer, where
// a cut can land on a line end and leave every line looking whole.
constexpr std::size_t cut_list_size = 65536;

// What a path names, for the judgement of a last line without a line end.
using PathKindOf = PathKind (*)(const std::string& path);

// The items of a text/uri-list, in order: one URI a line, the line ended by
// CRLF or a bare LF (the last line ended or not), lines that begin with '#'
// are comments, NULs after the data are dropped. A file URI of this machine
// ("file:///p", "file:/p", "file://localhost/p" or a host part equal to
// `this_host`, in any letter case) gives its path, decoded to bytes and
// otherwise untouched: spaces at either end, a raw '#' and an escape that is
// not valid belong to the name as they came, and "%2F" is a '/' like any
// other byte. Anything else, a file on another host or a file URI whose name
// would hold a NUL among them, is kept as it came: never read as a path
// relative to this program. A list of absolute paths gives them as they are.
//
// None when the list did not arrive whole (damaged):
//  - a line, a comment too, holds a control byte (a NUL, a CR that is not
//    part of a CRLF);
//  - a line is neither a URI (a scheme, then ':') nor an absolute path;
//  - the lines mix forms: every real source sends every line as a file URI,
//    or every line as a path, or only URIs of other schemes; a repeat that
//    opens inside "file://" reads as a path or another scheme;
//  - the list is cut_list_size bytes long;
//  - in a list of several lines, the last has no line end and does not name
//    what was dropped: it ends inside a %XX escape, names nothing that
//    `kind_of` finds, names a folder above another item of the list, or is
//    no local path at all.
// Whole lines that come twice are no damage: the same file dropped twice.
std::optional<std::vector<std::string>> items_of_uri_list(std::string_view data,
                                                          std::string_view this_host,
                                                          PathKindOf kind_of = path_kind);

}  // namespace platform
