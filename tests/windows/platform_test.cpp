// The Windows platform layer without a window: names as WTF-8 and back, the
// \\?\ form of long paths, the CF_HDROP list as sources build it (checked
// against the system's own DragQueryFileW), the drop effect, and the file
// system with long paths and hostile names. Run under wine by
// scripts/windows/test.sh: `platform_test SCRATCH_DIR`.
//   platform_test --time-list COUNT   times reading a drop of COUNT names, both ways
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/dropfiles.h"
#include "platform/filesystem.h"
#include "platform/subprocess.h"
#include "checks.h"
#include "platform/win32.h"

namespace {

using platform::win32::extended_length_path;
using platform::win32::to_utf8;
using platform::win32::to_wide;

using checks::check;

// Bytes outside printable ASCII as \xHH, wide units outside it as \uHHHH.
std::string show(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else out += hex;
  }
  return out;
}
std::string show(const std::wstring& wide) {
  std::string out;
  for (wchar_t c : wide) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
    if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else out += hex;
  }
  return out;
}
std::string show(const std::vector<std::string>& list) {
  std::string out = "{";
  for (const std::string& item : list) {
    out += '[';
    out += show(item);
    out += ']';
  }
  out += '}';
  return out;
}

void test_wtf8() {
  struct Case {
    std::wstring wide;
    std::string bytes;
  };
  const Case exact[] = {
      {L"", ""},
      {L"plain.apk", "plain.apk"},
      {L"\x0080\x07FF\x0800\xFFFF", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {L"中文 名字.apk", "\xE4\xB8\xAD\xE6\x96\x87 \xE5\x90\x8D\xE5\xAD\x97.apk"},
      {L"\xD83D\xDE00 \xDBFF\xDFFF", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      // unpaired surrogates: alone, at either end, and a pair the wrong way round
      {L"a\xD800" L"b.apk", "a\xED\xA0\x80" "b.apk"},
      {L"\xDC00.apk", "\xED\xB0\x80.apk"},
      {L"x\xDBFF", "x\xED\xAF\xBF"},
      {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
      {L"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},
  };
  for (const Case& c : exact) {
    std::string bytes = to_utf8(c.wide);
    std::wstring wide = to_wide(c.bytes);
    check(bytes == c.bytes && wide == c.wide, "WTF-8 both ways: " + show(c.wide),
          show(bytes) + " / " + show(wide));
  }
  // What is neither UTF-8 nor a surrogate: one U+FFFD per broken sequence.
  const Case broken[] = {
      {L"\xFFFD", "\xFF"},
      {L"a\xFFFD", "a\xC3"},
      {L"\xFFFDx", "\xE4\xB8x"},
      {L"\xFFFD\xFFFD", "\xC0\x80"},
      {L"\xFFFD\xFFFD\xFFFD\xFFFD", "\xF0\x80\x80\x80"},
      {L"\xFFFD\xFFFD\xFFFD\xFFFD", "\xF4\x90\x80\x80"},
      {L"\xFFFD" L"b", "\x80" "b"},
      // GBK bytes, as an unzipped archive leaves them (the first two happen
      // to be UTF-8 for U+03A2)
      {L"\x03A2\xFFFD\xFFFD.apk", "\xCE\xA2\xD0\xC5.apk"},
  };
  for (const Case& c : broken) {
    std::wstring wide = to_wide(c.bytes);
    check(wide == c.wide, "not UTF-8: " + show(c.bytes), show(wide));
  }
  // A pair written as two surrogates (CESU-8) still means the pair.
  check(to_wide("\xED\xA0\xBD\xED\xB8\x80") == L"\xD83D\xDE00", "surrogates of a pair, one by one");
}

void test_extended_length_path() {
  const std::wstring long_dir = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
  const std::pair<std::wstring, std::wstring> table[] = {
      {L"C:\\a\\b.apk", L"\\\\?\\C:\\a\\b.apk"},
      {L"c:/a/b c/", L"\\\\?\\c:\\a\\b c\\"},
      {L"D:\\", L"\\\\?\\D:\\"},
      {long_dir, L"\\\\?\\" + long_dir},
      {L"\\\\server\\share\\x.apk", L"\\\\?\\UNC\\server\\share\\x.apk"},
      {L"//server/share/x", L"\\\\?\\UNC\\server\\share\\x"},
      // names the system would otherwise trim stay as they are
      {L"C:\\dir\\name. ", L"\\\\?\\C:\\dir\\name. "},
      {L"C:\\a\xD800\\b", L"\\\\?\\C:\\a\xD800\\b"},
      // resolved first, as the system would without the prefix
      {L"C:\\a\\.\\b\\..\\c.apk", L"\\\\?\\C:\\a\\c.apk"},
      {L"C:\\a\\\\b", L"\\\\?\\C:\\a\\b"},
      {L"C:\\a\\..", L"\\\\?\\C:\\"},
      // device paths, relative and drive-relative paths: unchanged
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\\\?\\UNC\\s\\h", L"\\\\?\\UNC\\s\\h"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
      {L"relative\\x.apk", L"relative\\x.apk"},
      {L"C:x.apk", L"C:x.apk"},
      {L"\\rooted", L"\\rooted"},
      {L"", L""},
  };
  for (const auto& [path, expected] : table) {
    std::wstring result = extended_length_path(path);
    check(result == expected, "extended-length form of " + show(path.substr(0, 40)), show(result));
  }
}

// A CF_HDROP block as a source builds one.
struct Block {
  bool wide = true;
  std::vector<std::wstring> names{};
  std::size_t gap = 0;              // bytes between the header and the names
  bool final_nul = true;            // the empty name that ends the list
  std::size_t tail = 0;             // bytes after the list (GlobalSize rounds up)
  std::size_t cut = 0;              // bytes of the block's end that are not its own
  UINT ansi_code_page = CP_UTF8;    // for lists of 8-bit names
  std::vector<std::string> ansi{};  // the names of such a list, as bytes
  DWORD files = 0;                  // pFiles, when not where the names are
  DWORD wide_flag = 1;              // fWide of a wide list
};

// The block's bytes, all of them: the last `cut` ones are past its end.
std::string block_bytes(const Block& b) {
  DROPFILES header{};
  header.pFiles = b.files ? b.files : static_cast<DWORD>(sizeof header + b.gap);
  header.fWide = b.wide ? b.wide_flag : FALSE;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(b.gap, '\x55');
  if (b.wide) {
    for (const std::wstring& name : b.names)
      bytes.append(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * 2);
    if (b.final_nul) bytes.append(2, '\0');
  } else {
    for (const std::string& name : b.ansi) bytes.append(name.c_str(), name.size() + 1);
    if (b.final_nul) bytes.push_back('\0');
  }
  bytes.append(b.tail, 'Z');
  return bytes;
}

// What DragQueryFileW, the system's reader, finds in the same memory. It is
// given no size and reads on until its list ends, so the memory goes on past
// the block as a source's would: the bytes that were cut off, then a name
// (U+5050 or "PP...", whichever way it is read) and NULs.
std::vector<std::string> system_reading(const std::string& bytes) {
  std::string memory = bytes + std::string(16, 'P') + std::string(8, '\0');
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, memory.size());
  std::memcpy(GlobalLock(handle), memory.data(), memory.size());
  GlobalUnlock(handle);
  auto drop = static_cast<HDROP>(handle);
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> paths;
  for (UINT i = 0; i < count; ++i) {
    // For 8-bit names the length it gives is in bytes: room enough.
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    DragQueryFileW(drop, i, path.data(), length + 1);
    path.resize(std::wcslen(path.c_str()));
    paths.push_back(to_utf8(path));
  }
  GlobalFree(handle);
  return paths;
}

// Where the program's reader and DragQueryFileW part, each for a rule of the
// program's (readers/hdrop_list.h, docs/windows.md).
enum class Rule {
  agree,
  // Nothing past the block's end is read: DragQueryFileW, given no size,
  // reads on, so the program's names are fewer, and the same up to there.
  inside_the_block,
  // The first empty name ends the list; wine's DragQueryFileW counts an
  // empty first name as one.
  empty_name_ends_the_list,
  // 8-bit names are read in the code page handed in (the system's, as the
  // program's own is UTF-8 by its manifest); DragQueryFileW reads them in
  // the caller's, and the program's reader given that one agrees.
  code_page_handed_in,
};

const char* rule_name(Rule rule) {
  switch (rule) {
    case Rule::agree: return "agrees with DragQueryFileW";
    case Rule::inside_the_block: return "nothing past the block's end";
    case Rule::empty_name_ends_the_list: return "an empty name ends the list";
    case Rule::code_page_handed_in: return "8-bit names in the code page handed in";
  }
  return "?";
}

bool is_prefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

void test_drop_list() {
  const std::wstring lone = L"C:\\drop\\a\xD800" L"b.apk";
  const std::wstring long_name = L"C:\\" + std::wstring(200, L'd') + L"\\" +
                                 std::wstring(120, L'n') + L".apk";
  const UINT acp = GetACP();
  struct Case {
    std::string name;
    Block block;
    std::vector<std::string> expected;
    Rule rule;
  };
  const std::vector<Case> table = {
      {"one name", {.names = {L"C:\\a.apk"}}, {"C:\\a.apk"}, Rule::agree},
      {"hostile names, exact",
       {.names = {L"C:\\带 空格\\中文 名字.apk", L"C:\\😀 emoji.apk", lone, L"\\\\server\\share\\% # & ' \" [ ] { } $ ; + ?.apk",
                  L"D:\\-leading dash"}},
       {"C:\\\xE5\xB8\xA6 \xE7\xA9\xBA\xE6\xA0\xBC\\\xE4\xB8\xAD\xE6\x96\x87 \xE5\x90\x8D\xE5\xAD\x97.apk",
        "C:\\\xF0\x9F\x98\x80 emoji.apk", "C:\\drop\\a\xED\xA0\x80" "b.apk",
        "\\\\server\\share\\% # & ' \" [ ] { } $ ; + ?.apk", "D:\\-leading dash"},
       Rule::agree},
      {"names outside the BMP",
       {.names = {L"C:\\\xD83D\xDE00.apk", L"\xDBFF\xDFFF\xD800\xDC00"}},
       {"C:\\\xF0\x9F\x98\x80.apk", "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80"}, Rule::agree},
      {"unpaired surrogates at either end, a pair the wrong way round",
       {.names = {L"\xDC00x", L"y\xDBFF", L"\xDC00\xD800", L"\xD800\xD800\xDC00"}},
       {"\xED\xB0\x80x", "y\xED\xAF\xBF", "\xED\xB0\x80\xED\xA0\x80", "\xED\xA0\x80\xF0\x90\x80\x80"},
       Rule::agree},
      {"a path of 326 characters", {.names = {long_name}}, {to_utf8(long_name)}, Rule::agree},
      {"names at an odd offset", {.names = {L"C:\\x.apk", L"C:\\y"}, .gap = 1},
       {"C:\\x.apk", "C:\\y"}, Rule::agree},
      {"names after a gap", {.names = {L"C:\\x.apk"}, .gap = 12}, {"C:\\x.apk"}, Rule::agree},
      {"bytes after the list's end", {.names = {L"C:\\x.apk"}, .tail = 30}, {"C:\\x.apk"},
       Rule::agree},
      {"an empty name in the middle ends the list",
       {.names = {L"C:\\x", L"", L"C:\\y"}}, {"C:\\x"}, Rule::agree},
      {"fWide 2 is wide too", {.names = {L"C:\\x.apk"}, .wide_flag = 2}, {"C:\\x.apk"},
       Rule::agree},
      {"an odd size: one byte after the list", {.names = {L"C:\\x.apk"}, .tail = 1},
       {"C:\\x.apk"}, Rule::agree},
      {"an odd size: the closing empty name cut in half", {.names = {L"C:\\x", L"C:\\y"}, .cut = 1},
       {"C:\\x", "C:\\y"}, Rule::agree},
      {"an odd size: the last name's NUL cut in half", {.names = {L"C:\\x", L"C:\\yy"}, .cut = 3},
       {"C:\\x"}, Rule::inside_the_block},
      {"no names", {.names = {}}, {}, Rule::empty_name_ends_the_list},
      {"names in the header's own fields (pFiles 4)", {.names = {L"C:\\x"}, .files = 4},
       {}, Rule::empty_name_ends_the_list},
      {"list without its closing empty name", {.names = {L"C:\\x", L"C:\\y"}, .final_nul = false},
       {"C:\\x", "C:\\y"}, Rule::inside_the_block},
      {"last name cut off by the block's end", {.names = {L"C:\\x", L"C:\\yyyy"}, .cut = 6},
       {"C:\\x"}, Rule::inside_the_block},
      {"names said to start past the block's end",
       {.names = {L"C:\\x"}, .cut = 4, .files = sizeof(DROPFILES) + 12}, {},
       Rule::inside_the_block},
      {"block shorter than its header", {.names = {L"C:\\x"}, .cut = 16}, {},
       Rule::inside_the_block},
      {"8-bit names in the caller's code page",
       {.wide = false, .ansi_code_page = acp, .ansi = {"C:\\plain.apk", "D:\\a b"}},
       {"C:\\plain.apk", "D:\\a b"}, Rule::agree},
      {"8-bit names in GBK (code page 936)",
       {.wide = false, .ansi_code_page = 936, .ansi = {"C:\\\xCE\xA2\xD0\xC5.apk", "C:\\plain"}},
       {"C:\\\xE5\xBE\xAE\xE4\xBF\xA1.apk", "C:\\plain"},
       acp == 936 ? Rule::agree : Rule::code_page_handed_in},
      {"8-bit names in code page 1252",
       {.wide = false, .ansi_code_page = 1252, .ansi = {"C:\\caf\xE9.apk"}},
       {"C:\\caf\xC3\xA9.apk"}, acp == 1252 ? Rule::agree : Rule::code_page_handed_in},
      {"8-bit list cut in its last name",
       {.wide = false, .cut = 3, .ansi_code_page = acp, .ansi = {"C:\\x", "C:\\yy"}}, {"C:\\x"},
       Rule::inside_the_block},
      {"no 8-bit names", {.wide = false, .ansi_code_page = acp}, {},
       Rule::empty_name_ends_the_list},
  };
  for (const Case& c : table) {
    std::string bytes = block_bytes(c.block);
    std::size_t size = bytes.size() - std::min(c.block.cut, bytes.size());
    std::vector<std::string> paths =
        platform::win32::dropped_file_paths(bytes.data(), size, c.block.ansi_code_page);
    std::vector<std::string> system = system_reading(bytes);
    bool ok = paths == c.expected;
    std::string detail = show(paths) + " DragQueryFileW: " + show(system);
    switch (c.rule) {
      case Rule::agree: ok = ok && system == paths; break;
      case Rule::inside_the_block:
        ok = ok && system.size() > paths.size() && is_prefix(paths, system);
        break;
      case Rule::empty_name_ends_the_list:
        ok = ok && system.size() > paths.size() && is_prefix(paths, system) &&
             system[paths.size()].empty();
        break;
      case Rule::code_page_handed_in: {
        std::vector<std::string> in_callers =
            platform::win32::dropped_file_paths(bytes.data(), size, acp);
        ok = ok && system != paths && in_callers == system;
        detail += " in code page " + std::to_string(acp) + ": " + show(in_callers);
        break;
      }
    }
    check(ok, "drop list: " + c.name + " (" + rule_name(c.rule) + ")", detail);
  }
  {
    // pFiles far past the block, where DragQueryFileW cannot be asked.
    std::string bytes = block_bytes({.names = {L"C:\\x"}, .files = 0xFFFFFFF0});
    check(platform::win32::dropped_file_paths(bytes.data(), bytes.size(), CP_UTF8).empty(),
          "drop list: names said to start 4 GB on");
  }
  {
    // Ten thousand files, as Explorer sends a folder's worth.
    Block block;
    std::vector<std::string> expected;
    for (int i = 0; i < 10000; ++i) {
      std::wstring name = L"C:\\Users\\用户\\Downloads\\大量 文件\\" + std::to_wstring(i) + L" 应用.apk";
      block.names.push_back(name);
      expected.push_back(to_utf8(name));
    }
    std::string bytes = block_bytes(block);
    check(platform::win32::dropped_file_paths(bytes.data(), bytes.size(), CP_UTF8) == expected,
          "drop list: 10000 names, all exact and in order");
  }
  check(platform::win32::system_ansi_code_page() != 0 &&
            IsValidCodePage(platform::win32::system_ansi_code_page()),
        "the system's ANSI code page is one it knows",
        std::to_string(platform::win32::system_ansi_code_page()));
}

void test_drop_effect() {
  const DWORD copy = DROPEFFECT_COPY, move = DROPEFFECT_MOVE, link = DROPEFFECT_LINK;
  const std::pair<DWORD, DWORD> table[] = {
      {copy | move | link, copy}, {copy, copy},   {copy | move, copy},
      {copy | link, copy},        {move | link, link}, {link, link},
      {move, DROPEFFECT_NONE},    {DROPEFFECT_NONE, DROPEFFECT_NONE},
  };
  for (const auto& [allowed, expected] : table) {
    DWORD effect = platform::win32::drop_effect(allowed);
    check(effect == expected, "drop effect when the source allows " + std::to_string(allowed),
          std::to_string(effect));
  }
}

bool make_file(const std::wstring& path, const char* content) {
  HANDLE file = CreateFileW(extended_length_path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(file, content, static_cast<DWORD>(std::strlen(content)), &written, nullptr);
  CloseHandle(file);
  return true;
}

void test_file_system(const std::wstring& scratch) {
  using platform::PathKind;
  // Deep enough that every path below is longer than MAX_PATH.
  std::wstring deep = scratch;
  while (deep.size() < 300) {
    deep += L"\\" + std::wstring(60, L'深');
    CreateDirectoryW(extended_length_path(deep).c_str(), nullptr);
  }
  const std::string dir = to_utf8(deep);
  std::vector<std::string> expected = {"a b.apk", "中文 名字.apk", "😀.apk", "notes.txt", "sub"};
  for (const std::string& name : expected)
    if (name != "sub") make_file(to_wide(platform::join_path(dir, name)), "ok");
  CreateDirectoryW(extended_length_path(to_wide(platform::join_path(dir, "sub"))).c_str(), nullptr);
  // A lone surrogate: NTFS takes it; wine's file systems cannot store it.
  const std::string lone = "lone \xED\xA0\x80.apk";
  bool lone_made = make_file(to_wide(platform::join_path(dir, lone)), "ok");
  if (lone_made) expected.push_back(lone);

  check(platform::path_kind(dir) == PathKind::directory,
        "a folder at " + std::to_string(deep.size()) + " characters is a folder");
  platform::Listing listing = platform::list_directory(dir);
  std::sort(listing.names.begin(), listing.names.end());
  std::sort(expected.begin(), expected.end());
  check(!listing.error && listing.names == expected, "its names, listed exactly",
        listing.error.value_or(show(listing.names)));
  bool kinds_ok = true;
  for (const std::string& name : expected) {
    PathKind kind = platform::path_kind(platform::join_path(dir, name));
    kinds_ok = kinds_ok && kind == (name == "sub" ? PathKind::directory : PathKind::regular_file);
  }
  check(kinds_ok, "each of them found by its joined path");
  check(platform::path_kind(platform::join_path(dir, "missing.apk")) == PathKind::missing &&
            platform::path_kind(to_utf8(scratch) + "\\no such\\x.apk") == PathKind::missing,
        "a missing file or folder is missing");
  // The same folder given with forward slashes and with a "..".
  std::string slashed = dir;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  check(platform::path_kind(platform::join_path(slashed, "a b.apk")) == PathKind::regular_file &&
            platform::path_kind(dir + "\\sub\\..\\a b.apk") == PathKind::regular_file,
        "forward slashes and \"..\" in a long path");
  // The count for a batch's total: by the attributes the listing gives, the
  // folder "sub" no file although the name is kept.
  auto kept = [](std::string_view name) { return name.ends_with(".apk") || name == "sub"; };
  std::optional<int> counted = platform::count_files(dir, kept);
  check(counted == (lone_made ? 4 : 3), "the folder's packages counted",
        counted ? std::to_string(*counted) : "(not listed)");
  check(!platform::count_files(to_utf8(scratch) + "\\no such", kept),
        "a missing folder is not counted");
  platform::Listing of_file = platform::list_directory(platform::join_path(dir, "notes.txt"));
  check(of_file.error && !of_file.error->empty(), "listing a file: the system's message",
        of_file.error.value_or("(no error)"));
  if (!lone_made)
    std::printf("note: no file named with a lone surrogate here (error %lu): "
                "the file system cannot store one\n", GetLastError());

  const std::pair<std::pair<std::string, std::string>, std::string> joins[] = {
      {{"C:\\a", "b.apk"}, "C:\\a\\b.apk"},
      {{"C:\\", "b.apk"}, "C:\\b.apk"},
      {{"C:/a/", "b.apk"}, "C:/a/b.apk"},
      {{"\\\\server\\share", "b"}, "\\\\server\\share\\b"},
  };
  for (const auto& [args, expected_path] : joins)
    check(platform::join_path(args.first, args.second) == expected_path,
          "join_path " + args.first + " + " + args.second);
}

void time_list(int count) {
  Block block;
  for (int i = 0; i < count; ++i)
    block.names.push_back(L"C:\\Users\\someone\\Downloads\\a folder of packages\\package " +
                          std::to_wstring(i) + L".apk");
  std::string bytes = block_bytes(block);
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  std::size_t ours = platform::win32::dropped_file_paths(bytes.data(), bytes.size(), CP_UTF8).size();
  auto middle = clock::now();
  std::size_t system = system_reading(bytes).size();
  auto end = clock::now();
  auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::printf("%d names: one pass %lld ms (%zu), DragQueryFileW twice per name %lld ms (%zu)\n",
              count, static_cast<long long>(ms(middle - start)), ours,
              static_cast<long long>(ms(end - middle)), system);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--time-list") {
    time_list(_wtoi(argv[2]));
    return 0;
  }
  if (argc != 2) {
    std::fputs("usage: platform_test SCRATCH_DIR | platform_test --time-list COUNT\n", stderr);
    return 2;
  }
  std::wstring scratch = argv[1];
  test_wtf8();
  test_extended_length_path();
  test_drop_list();
  test_drop_effect();
  test_file_system(scratch);
  return checks::checks_done();
}
