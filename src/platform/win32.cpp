#include "platform/win32.h"

#include <array>
#include <memory>

namespace platform::win32 {

namespace {

struct LocalFreer {
  void operator()(wchar_t* p) const { LocalFree(p); }
};

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string error_message(DWORD error, const std::wstring& insert) {
  // With an insert, FormatMessageW reads an argument for each insert the
  // message holds, up to %99: %1 gets `insert`, every other its own text
  // back, so that it stays as written.
  std::array<std::wstring, 100> own;
  std::array<DWORD_PTR, 100> arguments{};
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
  if (insert.empty()) {
    flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
  } else {
    flags |= FORMAT_MESSAGE_ARGUMENT_ARRAY;
    arguments[0] = reinterpret_cast<DWORD_PTR>(insert.c_str());
    for (std::size_t i = 1; i < own.size(); ++i) {
      own[i] = L"%" + std::to_wstring(i + 1);
      arguments[i] = reinterpret_cast<DWORD_PTR>(own[i].c_str());
    }
  }
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                reinterpret_cast<va_list*>(arguments.data()));
  std::unique_ptr<wchar_t, LocalFreer> owner(buffer);
  if (length == 0) return "error " + std::to_string(error);
  std::wstring_view text(buffer, length);
  // Messages end in "\r\n", some in ".\r\n" or a space as well; keep the full stop.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.remove_suffix(1);
  return to_utf8(text);
}

}  // namespace platform::win32
