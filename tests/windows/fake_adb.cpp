// Stands in for adb.exe in the Windows tests: a console program, as adb is,
// that receives its arguments the way the C runtime splits them. Records them
// as WTF-8 (each ended by a NUL, an empty one ends the call) in the file
// FAKE_ADB_LOG names, and acts on what the package holds:
//   fail      message on standard error, exit status 1
//   failure0  "Failure [...]" on standard error, exit status 0
//   hold      creates <package>.held, then waits for <package>.release
//   anything else: "Success", exit status 0
// `adb echo ARGS...` writes ARGS to standard output the same way instead.
// `adb daemon PID_FILE` does what the real adb's first call does: leaves a
// process behind (`adb sleep`) that holds its standard output and error, and
// writes that process's id to PID_FILE.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// UTF-8, with an unpaired surrogate written as the three bytes its code
// point would take (WTF-8), so that every name is recorded exactly.
std::string utf8(const wchar_t* wide) {
  std::string text;
  for (; *wide; ++wide) {
    char32_t c = *wide;
    if (c >= 0xD800 && c <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[1] - 0xDC00);
      ++wide;
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string record;
  for (int i = 1; i < argc; ++i) record += utf8(argv[i]) + '\0';
  record += '\0';
  if (argc >= 2 && std::wstring(argv[1]) == L"echo") {
    _setmode(_fileno(stdout), _O_BINARY);
    // without "echo\0" and the end of the call
    std::fwrite(record.data() + 5, 1, record.size() - 6, stdout);
    return 0;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"daemon") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"adb.exe sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info))
      return 3;
    std::ofstream(argv[2]) << info.dwProcessId;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    std::puts("started");
    return 0;
  }
  if (argc == 2 && std::wstring(argv[1]) == L"sleep") {
    Sleep(120000);
    return 0;
  }
  if (const wchar_t* log = _wgetenv(L"FAKE_ADB_LOG")) {
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << record;
  }
  std::string content;
  if (argc >= 3) {
    std::ifstream in(argv[2], std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (content.starts_with("failure0")) {
    std::fputs("Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n", stderr);
    return 0;
  }
  if (content.starts_with("fail")) {
    std::fputs("adb: failed to install\n", stderr);
    return 1;
  }
  if (content.starts_with("hold")) {
    std::wstring package = argv[2];
    std::ofstream((package + L".held").c_str()).put('1');
    // Released by the test, which looks at the screen meanwhile.
    while (!exists(package + L".release")) Sleep(20);
  }
  std::puts("Performing Streamed Install\nSuccess");
  return 0;
}
