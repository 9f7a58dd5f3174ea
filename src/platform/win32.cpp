#include "platform/win32.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "util/utf8.h"

namespace platform::win32 {

namespace {

struct LocalFreer {
  void operator()(wchar_t* p) const { LocalFree(p); }
};

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
      wide.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // The length of the sequence and the range its second byte must lie in.
    // Unlike UTF-8, 0xED may be followed by 0xA0-0xBF: a surrogate's encoding.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t taken = 1;
    for (; length != 0 && taken < length && i + taken < utf8.size(); ++taken) {
      unsigned char next = byte(i + taken);
      if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
      value = (value << 6) | (next & 0x3F);
    }
    if (length == 0 || taken < length) {
      // One U+FFFD for the longest start of a sequence that went wrong.
      wide.push_back(0xFFFD);
      i += taken;
      continue;
    }
    if (value >= 0x10000) {
      value -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (value >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (value & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(value));
    }
    i += length;
  }
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  // wchar_t is 16 bits here; the units are copied into the portable type.
  return util::wtf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

std::wstring extended_length_path(std::wstring_view path) {
  std::wstring p(path);
  std::replace(p.begin(), p.end(), L'/', L'\\');
  // Device paths, prefixed already or not, are left to the system.
  if (p.starts_with(L"\\\\?\\") || p.starts_with(L"\\\\.\\")) return std::wstring(path);
  bool drive = p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
               p[1] == L':' && p[2] == L'\\';
  bool share = p.size() > 2 && p.starts_with(L"\\\\") && p[2] != L'\\';
  if (!drive && !share) return std::wstring(path);
  // The prefix turns off the system's own clean-up of the path: "." and ".."
  // and doubled separators after the root would reach the file system as
  // they are. Such paths get that clean-up first, from GetFullPathNameW.
  std::size_t root = drive ? 3 : 2;
  bool plain = true;
  for (std::size_t start = root; start <= p.size() && plain;) {
    std::size_t end = p.find(L'\\', start);
    if (end == p.npos) end = p.size();
    std::wstring_view part(p.data() + start, end - start);
    if (part == L"." || part == L".." || (part.empty() && end != p.size())) plain = false;
    start = end + 1;
  }
  if (!plain) {
    DWORD length = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(p.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size()) return std::wstring(path);
    full.resize(length);
    p = std::move(full);
  }
  return share ? L"\\\\?\\UNC\\" + p.substr(2) : L"\\\\?\\" + p;
}

// Whether this process has an elevated token ("Run as administrator", or an
// administrator's with UAC off).
bool elevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  Handle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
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
