// Loaded into the program by window_probe, to look at its window or drop on
// it from inside its process, where wine and Windows keep what another
// process cannot reach: the HDROP of a WM_DROPFILES, which the shell copies
// into the target's process before it posts the message (WM_COPYGLOBALDATA),
// and the icons of the window's class.
// The work is in the file beside this DLL named as it with ".in" added:
//   dropfiles\nHWND\nNAME\nNAME...   posts WM_DROPFILES with a real HDROP of
//                                    the names (WTF-8)
//   icon\nHWND\nICO_FILE             compares the class's big and small icon
//                                    with the images of those sizes in the
//                                    .ico, pixel for pixel
//   fits\nHWND                       measures the text of every visible
//                                    text control in the window as the
//                                    control draws it
//   details\nHWND                    the lines of the window's list views
//                                    (an installer's details list), which
//                                    another process cannot read
// The answer goes into the file named with ".out": "posted", or one line per
// icon, "SIZE same" or "SIZE differs", or one line per text control,
// "fits" or "cut", the size the text needs and the control's, and the
// text's first line, or the list's lines.
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_list.h"
#include "platform/win32.h"

namespace {

HMODULE self;

std::string post_drop(HWND window, const std::string& names) {
  std::vector<char> block = test::file_list_block(names);
  // The message's receiver owns the block and frees it with DragFinish.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
  if (!memory) return "no memory\n";
  std::memcpy(GlobalLock(memory), block.data(), block.size());
  GlobalUnlock(memory);
  if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
    GlobalFree(memory);
    return "not posted\n";
  }
  return "posted\n";
}

// A 32-bit bitmap with a device context drawing on it.
class Canvas {
 public:
  explicit Canvas(int side) : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    size_ = static_cast<std::size_t>(side) * side * 4;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // The icon at `side` pixels over a magenta ground, which no icon has.
  std::vector<unsigned char> draw(HICON icon, int side) {
    auto* pixels = static_cast<unsigned char*>(bits_);
    for (std::size_t i = 0; i < size_; i += 4) pixels[i] = 0xFF, pixels[i + 1] = 0, pixels[i + 2] = 0xFF;
    DrawIconEx(dc_, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
    GdiFlush();
    return {pixels, pixels + size_};
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  void* bits_ = nullptr;
  std::size_t size_ = 0;
};

int icon_side(HICON icon) {
  ICONINFO info;
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP mask;
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return mask.bmWidth;
}

std::string compare_icons(HWND window, const std::string& ico) {
  std::string answer;
  for (int index : {GCLP_HICON, GCLP_HICONSM}) {
    // An icon of the window's own comes first; the class's is Tk's default.
    auto shown = reinterpret_cast<HICON>(
        SendMessageW(window, WM_GETICON, index == GCLP_HICON ? ICON_BIG : ICON_SMALL, 0));
    if (!shown) shown = reinterpret_cast<HICON>(GetClassLongPtrW(window, index));
    if (!shown) {
      answer += "no icon\n";
      continue;
    }
    int side = icon_side(shown);
    auto expected = static_cast<HICON>(LoadImageW(nullptr, platform::win32::to_wide(ico).c_str(),
                                                  IMAGE_ICON, side, side, LR_LOADFROMFILE));
    if (!expected) {
      answer += std::to_string(side) + " not in the .ico\n";
      continue;
    }
    Canvas canvas(side);
    std::vector<unsigned char> a = canvas.draw(shown, side), b = canvas.draw(expected, side);
    DestroyIcon(expected);
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
      if (std::memcmp(&a[i], &b[i], 3) != 0) ++differing;
    answer += std::to_string(side) +
              (differing == 0 ? " same\n" : " differs in " + std::to_string(differing) + " pixels\n");
  }
  return answer;
}

// A static control draws its text with DrawTextW, in its font, broken into
// lines at its width (SS_LEFT, SS_CENTER, SS_RIGHT); DT_CALCRECT gives the
// height that takes, and widens the rectangle when one word is wider.
BOOL CALLBACK measure_text(HWND control, LPARAM answer_address) {
  auto& answer = *reinterpret_cast<std::string*>(answer_address);
  wchar_t class_name[16];
  LONG style = GetWindowLongW(control, GWL_STYLE);
  if (!IsWindowVisible(control) || !GetClassNameW(control, class_name, 16) ||
      lstrcmpiW(class_name, L"Static") != 0 || (style & SS_TYPEMASK) > SS_RIGHT)
    return TRUE;
  int length = GetWindowTextLengthW(control);
  if (length == 0) return TRUE;
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
  RECT client;
  GetClientRect(control, &client);
  RECT needed{0, 0, client.right, 0};
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  DrawTextW(dc, text.c_str(), -1, &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  bool fits = needed.right <= client.right && needed.bottom <= client.bottom;
  answer += std::string(fits ? "fits " : "cut ") + std::to_string(needed.right) + "x" +
            std::to_string(needed.bottom) + " in " + std::to_string(client.right) + "x" +
            std::to_string(client.bottom) + ": " +
            platform::win32::to_utf8(text.substr(0, text.find_first_of(L"\r\n"))) + "\n";
  return TRUE;
}

std::string measure_texts(HWND window) {
  std::string answer;
  EnumChildWindows(window, measure_text, reinterpret_cast<LPARAM>(&answer));
  return answer.empty() ? "no text\n" : answer;
}

BOOL CALLBACK list_lines(HWND control, LPARAM answer_address) {
  auto& answer = *reinterpret_cast<std::string*>(answer_address);
  wchar_t class_name[32];
  if (!GetClassNameW(control, class_name, 32) || lstrcmpiW(class_name, WC_LISTVIEWW) != 0)
    return TRUE;
  auto count = SendMessageW(control, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::wstring line(4096, L'\0');
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = line.data();
    item.cchTextMax = static_cast<int>(line.size());
    line.resize(static_cast<std::size_t>(SendMessageW(control, LVM_GETITEMTEXTW,
                                                      static_cast<WPARAM>(i),
                                                      reinterpret_cast<LPARAM>(&item))));
    answer += platform::win32::to_utf8(line) + "\n";
  }
  return TRUE;
}

std::string details(HWND window) {
  std::string answer;
  EnumChildWindows(window, list_lines, reinterpret_cast<LPARAM>(&answer));
  return answer;
}

DWORD WINAPI work(void*) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size())));
  std::ifstream in((path + L".in").c_str(), std::ios::binary);
  std::string request((std::istreambuf_iterator<char>(in)), {});
  std::size_t first = request.find('\n'), second = request.find('\n', first + 1);
  std::string answer = "bad request\n";
  if (second != request.npos) {
    std::string command = request.substr(0, first);
    auto window = reinterpret_cast<HWND>(std::stoull(request.substr(first + 1, second - first - 1)));
    std::string rest = request.substr(second + 1);
    if (command == "dropfiles") answer = post_drop(window, rest);
    if (command == "icon") answer = compare_icons(window, rest);
    if (command == "fits") answer = measure_texts(window);
    if (command == "details") answer = details(window);
  }
  {
    std::ofstream out((path + L".out.part").c_str(), std::ios::binary | std::ios::trunc);
    out << answer;
  }
  MoveFileExW((path + L".out.part").c_str(), (path + L".out").c_str(), MOVEFILE_REPLACE_EXISTING);
  FreeLibraryAndExitThread(self, 0);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    // Under the loader lock here: the work goes to a thread of its own, which
    // in the end lets go of the reference that loaded the DLL, so that the
    // next probe loads it afresh.
    HANDLE thread = CreateThread(nullptr, 0, work, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
  return TRUE;
}
