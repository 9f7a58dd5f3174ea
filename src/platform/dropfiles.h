// What a drop from Explorer carries and what the program answers, apart from
// OLE so that tests can hand in blocks and effects of their own.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform::win32 {

// The paths in a CF_HDROP block, read in one pass by read_hdrop_list
// (hdrop_list.h, which says what it keeps), as the program's strings (see
// to_utf8). Names in a list of 8-bit characters are read in `ansi_code_page`.
std::vector<std::string> dropped_file_paths(const void* block, std::size_t size,
                                            UINT ansi_code_page);

// The code page that programs without Unicode support use on this system,
// which this program's own (UTF-8, from its manifest) is not.
UINT system_ansi_code_page();

// The effect to answer a drag with, out of the ones the source allows: the
// program reads the files where they are, so copy, or else link; never move,
// after which the source may delete files that are still to be installed.
DWORD drop_effect(DWORD allowed);

}  // namespace platform::win32
