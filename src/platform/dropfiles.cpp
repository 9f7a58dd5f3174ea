#include "platform/dropfiles.h"

#include <cstddef>
#include <cwchar>
#include <string_view>

#include "readers/hdrop_list.h"
#include "platform/win32.h"

#include <shlobj.h>

namespace platform::win32 {

// The portable reader's layout is the system's own.
static_assert(sizeof(DROPFILES) == readers::hdrop_header_size);
static_assert(offsetof(DROPFILES, pFiles) == readers::hdrop_files_offset);
static_assert(offsetof(DROPFILES, fWide) == readers::hdrop_wide_offset);

namespace {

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
  auto decode = [&](std::string_view name) { return to_utf8(ansi_to_wide(name, ansi_code_page)); };
  return readers::read_hdrop_list(std::string_view(static_cast<const char*>(block), size), decode);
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
