// A CF_HDROP block, as the shell hands a list of files to a drop target: a
// DROPFILES header and the names in UTF-16, each ended by a NUL, the list
// by an empty name. The test programs make one from lines of WTF-8, which
// can hold any name NTFS can.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace test {

inline std::vector<char> file_list_block(const std::string& lines) {
  DROPFILES header{};
  header.pFiles = sizeof header;
  header.fWide = TRUE;
  std::wstring names;
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == lines.npos) end = lines.size();
    names += platform::win32::to_wide(lines.substr(start, end - start));
    names.push_back(L'\0');
    start = end + 1;
  }
  names.push_back(L'\0');
  std::vector<char> block(sizeof header + names.size() * sizeof(wchar_t));
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  return block;
}

}  // namespace test
