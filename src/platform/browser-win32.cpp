#include <thread>

#include "platform/browser.h"
#include "platform/win32.h"

#include <objbase.h>
#include <shellapi.h>

namespace platform {

void open_url(const std::string& url) {
  // ShellExecuteW may take a while to find and start the browser; a thread of
  // its own, with COM set up as the shell wants, keeps the UI responsive.
  std::thread([wide = win32::to_wide(url)] {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
  }).detach();
}

}  // namespace platform
