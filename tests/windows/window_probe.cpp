// Looks at the program's windows from another Windows process, the way
// Windows itself sees them:
//   window_probe size TITLE            the client area of the top-level window
//                                      titled TITLE: "WIDTH HEIGHT"
//   window_probe icon TITLE ICO        whether the big and the small icon that
//                                      the window shows draw pixel for pixel as
//                                      the images of those sizes in ICO: a line
//                                      "SIZE same" or "SIZE differs" for each
//   window_probe dropfiles TITLE LIST  drops the files named in LIST (one a
//                                      line, WTF-8) on the window with
//                                      WM_DROPFILES and a real HDROP: "posted"
//   window_probe process TITLE         the ids of the window's process and of
//                                      the process that started it
//   window_probe texts TITLE           the texts of the window's visible
//                                      controls, one a line
//   window_probe version               the Windows version: "MAJOR.MINOR.BUILD"
//   window_probe taskbar-created TITLE tells the window, as Explorer does once
//                                      its taskbar button exists, with the
//                                      registered message
//                                      "TaskbarButtonCreated": "sent"
//   window_probe foreground TITLE      whether the window is the foreground
//                                      window: "1" or "0"
//   window_probe activate TITLE        brings the window to the foreground, as
//                                      a click on it would: "1" or "0"
//   window_probe desktop               the id of the process that owns the
//                                      desktop window (under wine, the shell:
//                                      explorer.exe /desktop)
//   window_probe fits TITLE            whether the text of each visible text
//                                      control fits it, as DrawTextW measures
//                                      it in the control's font: a line
//                                      "fits|cut NEEDED in HAS: FIRST LINE"
//   window_probe details TITLE         the lines of the window's list views
//                                      (an installer's details list), one a
//                                      line
// icon, dropfiles, fits and details need a look from inside the program's process: they
// load probe_hook.dll into it.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/win32.h"

namespace {

using platform::win32::Handle;

HWND find_window(const wchar_t* title) {
  HWND window = FindWindowW(nullptr, title);
  if (!window) {
    std::fprintf(stderr, "window_probe: no window titled %ls\n", title);
    std::exit(3);
  }
  return window;
}

std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Hands `request` to probe_hook.dll loaded into the window's process and
// prints its answer.
int ask_the_program(HWND window, const std::string& command, const std::string& data) {
  std::wstring hook(MAX_PATH, L'\0');
  hook.resize(GetModuleFileNameW(nullptr, hook.data(), static_cast<DWORD>(hook.size())));
  hook = hook.substr(0, hook.rfind(L'\\') + 1) + L"probe_hook.dll";
  DeleteFileW((hook + L".out").c_str());
  {
    std::ofstream in((hook + L".in").c_str(), std::ios::binary | std::ios::trunc);
    in << command << '\n' << reinterpret_cast<std::uintptr_t>(window) << '\n' << data;
  }
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  Handle process(OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                 PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                             FALSE, process_id));
  if (!process) return 4;
  // The hook's path in the program's memory, for LoadLibraryW there.
  std::size_t bytes = (hook.size() + 1) * sizeof(wchar_t);
  void* remote =
      VirtualAllocEx(process.get(), nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(process.get(), remote, hook.c_str(), bytes, nullptr)) return 5;
  // kernel32 lies at the same address in every process of a session.
  auto load_library = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  Handle thread(CreateRemoteThread(process.get(), nullptr, 0, load_library, remote, 0, nullptr));
  if (!thread) return 6;
  WaitForSingleObject(thread.get(), 30000);
  VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (GetFileAttributesW((hook + L".out").c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() > deadline) return 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fputs(read_file(hook + L".out").c_str(), stdout);
  return 0;
}

int size(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  std::printf("%ld %ld\n", client.right, client.bottom);
  return 0;
}

int process(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == id) {
      std::printf("%lu %lu\n", id, entry.th32ParentProcessID);
      return 0;
    }
  }
  return 1;
}

BOOL CALLBACK print_text(HWND control, LPARAM) {
  if (!IsWindowVisible(control)) return TRUE;
  // WM_GETTEXT, unlike GetWindowTextW, reads a control of another process.
  std::wstring text(4096, L'\0');
  auto length = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  if (!text.empty()) std::printf("%s\n", platform::win32::to_utf8(text).c_str());
  return TRUE;
}

int texts(HWND window) {
  EnumChildWindows(window, print_text, 0);
  return 0;
}

int desktop() {
  DWORD id = 0;
  if (!GetWindowThreadProcessId(GetDesktopWindow(), &id) || id == 0) return 1;
  std::printf("%lu\n", id);
  return 0;
}

int version() {
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  auto get = reinterpret_cast<RtlGetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!get || get(&info) != 0) return 1;
  std::printf("%lu.%lu.%lu\n", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Sizes as they are on the screen, not as Windows would scale them for a
  // program that does not know the screen's DPI.
  SetProcessDPIAware();
  std::wstring command = argc > 1 ? argv[1] : L"";
  int status = 2;
  if (command == L"size" && argc == 3) {
    status = size(find_window(argv[2]));
  } else if (command == L"icon" && argc == 4) {
    status = ask_the_program(find_window(argv[2]), "icon", platform::win32::to_utf8(argv[3]));
  } else if (command == L"dropfiles" && argc == 4) {
    status = ask_the_program(find_window(argv[2]), "dropfiles", read_file(argv[3]));
  } else if ((command == L"fits" || command == L"details") && argc == 3) {
    status = ask_the_program(find_window(argv[2]), platform::win32::to_utf8(command), "");
  } else if (command == L"process" && argc == 3) {
    status = process(find_window(argv[2]));
  } else if (command == L"texts" && argc == 3) {
    status = texts(find_window(argv[2]));
  } else if (command == L"taskbar-created" && argc == 3) {
    SendMessageW(find_window(argv[2]), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    std::puts("sent");
    status = 0;
  } else if (command == L"activate" && argc == 3) {
    HWND window = find_window(argv[2]);
    SetForegroundWindow(window);
    std::puts(GetForegroundWindow() == window ? "1" : "0");
    status = 0;
  } else if (command == L"foreground" && argc == 3) {
    std::puts(GetForegroundWindow() == find_window(argv[2]) ? "1" : "0");
    status = 0;
  } else if (command == L"desktop" && argc == 2) {
    status = desktop();
  } else if (command == L"version" && argc == 2) {
    status = version();
  } else {
    std::fputs("usage: window_probe size|icon|dropfiles|fits|process|texts|desktop|version|taskbar-created|foreground|activate ...\n", stderr);
  }
  std::fflush(stdout);
  return status;
}
