// A taskbar for the tests under wine, whose own ITaskbarList3 shows nothing
// and remembers nothing: registered in the test prefix as the taskbar list's
// COM class, it writes each call the program makes, one a line, into the
// file that FAKE_TASKBAR_LOG names:
//   HrInit
//   SetProgressValue TITLE COMPLETED TOTAL
//   SetProgressState TITLE NOPROGRESS|INDETERMINATE|NORMAL|ERROR|PAUSED
// TITLE is the title of the window the call is for.
#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<long> objects{0};

std::string title_of(HWND window) {
  std::wstring title(256, L'\0');
  int length = GetWindowTextW(window, title.data(), static_cast<int>(title.size()));
  std::string utf8(static_cast<std::size_t>(length) * 3, '\0');
  utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(
      CP_UTF8, 0, title.data(), length, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

void record(const std::string& line) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetEnvironmentVariableW(L"FAKE_TASKBAR_LOG", path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return;
  path.resize(length);
  if (FILE* log = _wfopen(path.c_str(), L"ab")) {
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
  }
}

const char* state_name(TBPFLAG state) {
  switch (state) {
    case TBPF_NOPROGRESS: return "NOPROGRESS";
    case TBPF_INDETERMINATE: return "INDETERMINATE";
    case TBPF_NORMAL: return "NORMAL";
    case TBPF_ERROR: return "ERROR";
    case TBPF_PAUSED: return "PAUSED";
  }
  return "?";
}

class FakeTaskbarList final : public ITaskbarList3 {
 public:
  FakeTaskbarList() { ++objects; }
  ~FakeTaskbarList() { --objects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_ITaskbarList || iid == IID_ITaskbarList2 ||
        iid == IID_ITaskbarList3) {
      AddRef();
      *object = static_cast<ITaskbarList3*>(this);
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

  HRESULT STDMETHODCALLTYPE HrInit() override {
    record("HrInit");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
    record("SetProgressValue " + title_of(window) + " " + std::to_string(completed) + " " +
           std::to_string(total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG state) override {
    record("SetProgressState " + title_of(window) + " " + state_name(state));
    return S_OK;
  }

  // What the program never calls.
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return unexpected("AddTab"); }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return unexpected("DeleteTab"); }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return unexpected("ActivateTab"); }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return unexpected("SetActiveAlt"); }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override {
    return unexpected("MarkFullscreenWindow");
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return unexpected("RegisterTab"); }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return unexpected("UnregisterTab"); }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return unexpected("SetTabOrder"); }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override {
    return unexpected("SetTabActive");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return unexpected("ThumbBarAddButtons");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override {
    return unexpected("ThumbBarUpdateButtons");
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override {
    return unexpected("ThumbBarSetImageList");
  }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override {
    return unexpected("SetOverlayIcon");
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override {
    return unexpected("SetThumbnailTooltip");
  }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override {
    return unexpected("SetThumbnailClip");
  }

 private:
  static HRESULT unexpected(const char* name) {
    record(name);
    return E_NOTIMPL;
  }
  std::atomic<ULONG> references_{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One factory for the life of the DLL.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* list = new FakeTaskbarList;  // its reference goes to the caller or is let go
    HRESULT result = list->QueryInterface(iid, object);
    list->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (clsid != CLSID_TaskbarList) {
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return objects == 0 ? S_OK : S_FALSE; }
