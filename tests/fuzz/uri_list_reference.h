// The program's URI-list reader compared with GLib's, the one GTK programs
// use (g_uri_list_extract_uris, then g_filename_from_uri on each URI), for
// the differential test and the fuzz target. Every difference must be one of
// the rules that src/readers/uri.h writes down; the comparison names it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/list_judgement.h"
#include "readers/uri.h"

namespace reference {

// The rules that make the program read a list otherwise than GLib does.
// Lists the program refuses whole as damaged, where GLib reads what it can:
inline constexpr std::string_view pipe_size = "a list of a pipe's size through XWayland is cut";
inline constexpr std::string_view control_byte = "a control byte inside a line";
inline constexpr std::string_view not_a_line = "a line neither a URI nor an absolute path";
inline constexpr std::string_view inside_file = "a line begins inside file://";
inline constexpr std::string_view path_among_uris = "a path among URIs";
inline constexpr std::string_view cut_last_line = "an unended last line names nothing dropped";
inline constexpr std::string_view names_nothing = "a list in pieces names a path that is not there";
// Names the program reads where GLib reads none or another:
inline constexpr std::string_view paths = "a list of absolute paths is read as paths";
inline constexpr std::string_view spaces = "spaces at either end belong to the name";
inline constexpr std::string_view raw_hash = "a raw '#' belongs to the name";
inline constexpr std::string_view invalid_escape = "an escape that is not valid stays as it is";
inline constexpr std::string_view escaped_slash = "%2F is a '/' like any other byte";
inline constexpr std::string_view decoded_host = "the host part is decoded before it is compared";

struct Comparison {
  bool refused = false;              // the program refused the list as damaged
  std::set<std::string_view> rules;  // none when both read the same items
  std::string unexplained;           // empty when the rules explain every difference
};

// Reads `data`, as it arrived, with both readers and explains where they
// part. The damage rules are judged here on their own, so that a list the
// program refuses without one of them, or takes in spite of one, is
// unexplained too.
Comparison compare_with_glib(std::string_view data, std::string_view this_host,
                             readers::ListArrival arrival, platform::PathKindOf kind_of);

// The program's reading, then its judgement against the file system.
std::optional<std::vector<std::string>> program_items(std::string_view data,
                                                      std::string_view this_host,
                                                      readers::ListArrival arrival,
                                                      platform::PathKindOf kind_of);

// The file system the corpus names: every name ending in ".apk" is a file,
// names ending in "/" or "/drop" are folders, nothing else exists; but the
// packages of KWin's two spliced drags ("new-0001-nnn.apk", "old-0001-ooo.apk")
// exist only as whole names.
platform::PathKind corpus_path_kind(const std::string& path);

}  // namespace reference
