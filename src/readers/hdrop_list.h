// The list of files in a CF_HDROP block (a DROPFILES header, then names each
// ended by a NUL, the list by an empty name), read from bytes on any
// platform, so that the same reader runs on Windows and under a fuzzer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace readers {

// DROPFILES as Windows lays it out: four-byte little-endian fields.
inline constexpr std::size_t hdrop_header_size = 20;
inline constexpr std::size_t hdrop_files_offset = 0;  // pFiles: where the names start
inline constexpr std::size_t hdrop_wide_offset = 16;  // fWide: nonzero for UTF-16 names

// One name of a list of 8-bit characters in the program's strings (UTF-8);
// the code page it is read in belongs to the system, so it is handed in.
using AnsiNameDecoder = std::function<std::string(std::string_view name)>;

// The names of the list, in order: wide ones as WTF-8 (exact for any units),
// 8-bit ones through `decode_ansi`. Nothing outside `block` is read: a block
// shorter than its header, or whose names would start past its end, has
// none; a list that runs off the end keeps the names that end inside it (a
// half unit at the end is no unit); the first empty name ends the list.
std::vector<std::string> read_hdrop_list(std::string_view block,
                                         const AnsiNameDecoder& decode_ansi);

}  // namespace readers
