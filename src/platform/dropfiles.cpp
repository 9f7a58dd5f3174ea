#include "platform/dropfiles.h"

#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/win32.h"

#include <shlobj.h>

namespace platform::win32 {

namespace {

// Splits NUL-terminated names up to the first empty one, or up to the last
// complete one when the block ends first.
template <class Char, class Convert>
std::vector<std::string> split_names(std::basic_string_view<Char> list, Convert convert) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(Char(0), start);
    if (end == list.npos || end == start) break;
    paths.push_back(convert(list.substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

std::wstring ansi_to_wide(std::string_view text, UINT code_page) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::vector<std::string> dropped_file_paths(const void* block, std::size_t size,
                                            UINT ansi_code_page) {
  DROPFILES header;
  if (size < sizeof header) return {};
  std::memcpy(&header, block, sizeof header);
  if (header.pFiles > size) return {};
  const char* names = static_cast<const char*>(block) + header.pFiles;
  std::size_t names_size = size - header.pFiles;
  if (header.fWide) {
    // A copy, since nothing promises that the names start on an even address.
    std::wstring list(names_size / sizeof(wchar_t), L'\0');
    std::memcpy(list.data(), names, list.size() * sizeof(wchar_t));
    return split_names(std::wstring_view(list), [](std::wstring_view name) { return to_utf8(name); });
  }
  return split_names(std::string_view(names, names_size), [&](std::string_view name) {
    return to_utf8(ansi_to_wide(name, ansi_code_page));
  });
}

UINT system_ansi_code_page() {
  // Where the system keeps it; also right when the system's own is UTF-8.
  wchar_t value[16];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP",
                   RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS) {
    if (UINT code_page = static_cast<UINT>(wcstoul(value, nullptr, 10))) return code_page;
  }
  DWORD locale_code_page = 0;
  if (GetLocaleInfoEx(LOCALE_NAME_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                      reinterpret_cast<wchar_t*>(&locale_code_page),
                      sizeof locale_code_page / sizeof(wchar_t)) != 0 &&
      locale_code_page != 0)
    return locale_code_page;
  return CP_ACP;
}

DWORD drop_effect(DWORD allowed) {
  if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
  if (allowed & DROPEFFECT_LINK) return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

}  // namespace platform::win32
