// A Windows drag source for the tests, as Explorer is one: a small window
// that, when the mouse button goes down on it, starts an OLE drag of a list of
// files (CF_HDROP) with the effects given, and reports what the target made of
// it. Drags between wine programs stay inside wine, so the target sees the
// source's effects exactly, and names that no X file name can carry.
//   drag_source EFFECTS LIST_FILE
// EFFECTS: copy, move and link joined by "+"; LIST_FILE: one path a line, in
// WTF-8. Prints "ready X Y" (the middle of the window, screen coordinates),
// then, after the drop, "effect N" and the milliseconds the target took to
// answer the drop: "drop_ms N".
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_list.h"
#include "platform/win32.h"

namespace {

using platform::win32::ComPtr;

std::vector<char> file_list_block;  // the DROPFILES block offered
std::chrono::steady_clock::time_point released;

FORMATETC file_list_format() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

template <class Interface>
class Unknown : public Interface {
 public:
  virtual ~Unknown() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;  // COM's rule: the last reference frees the object
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

class DataObject final : public Unknown<IDataObject> {
 public:
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, file_list_block.size());
    if (!memory) return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(memory), file_list_block.data(), file_list_block.size());
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC format = file_list_format();
    return SHCreateStdEnumFmtEtc(1, &format, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
};

class DropSource final : public Unknown<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape) return DRAGDROP_S_CANCEL;
    if (keys & MK_LBUTTON) return S_OK;
    released = std::chrono::steady_clock::now();
    return DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

DWORD allowed_effects;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_LBUTTONDOWN) {
    auto data = ComPtr<IDataObject>::attach(new DataObject);
    auto source = ComPtr<IDropSource>::attach(new DropSource);
    DWORD effect = DROPEFFECT_NONE;
    HRESULT result = DoDragDrop(data.get(), source.get(), allowed_effects, &effect);
    auto took = std::chrono::steady_clock::now() - released;
    std::printf("effect %lu\ndrop_ms %lld\nresult 0x%08lx\n", effect,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                static_cast<unsigned long>(result));
    std::fflush(stdout);
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: drag_source EFFECTS LIST_FILE\n", stderr);
    return 2;
  }
  std::wstring effects = argv[1];
  if (effects.find(L"copy") != effects.npos) allowed_effects |= DROPEFFECT_COPY;
  if (effects.find(L"move") != effects.npos) allowed_effects |= DROPEFFECT_MOVE;
  if (effects.find(L"link") != effects.npos) allowed_effects |= DROPEFFECT_LINK;

  std::ifstream in(argv[2], std::ios::binary);
  file_list_block = test::file_list_block(std::string((std::istreambuf_iterator<char>(in)), {}));

  if (FAILED(OleInitialize(nullptr))) return 3;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_INFOBK + 1);
  window_class.lpszClassName = L"drag_source";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, L"drag_source", L"windows drag source",
                                WS_POPUP | WS_VISIBLE, 700, 400, 160, 100, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  if (!window) return 4;
  UpdateWindow(window);
  RECT area;
  GetWindowRect(window, &area);
  std::printf("ready %ld %ld\n", (area.left + area.right) / 2, (area.top + area.bottom) / 2);
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  OleUninitialize();
  return 0;
}
