// Drops through OLE: the main window's frame, the window Windows itself puts
// around Tk's, is an IDropTarget for lists of files (CF_HDROP), which hands
// the paths to the drop handler as a Tcl list.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drop_target.h"
#include "platform/dropfiles.h"
#include "platform/win32.h"
#include "tcl/interp.h"

#include <ole2.h>

namespace platform {

namespace {

using win32::ComPtr;

FORMATETC file_list_format() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

class StorageMedium {
 public:
  StorageMedium() = default;
  StorageMedium(const StorageMedium&) = delete;
  StorageMedium& operator=(const StorageMedium&) = delete;
  ~StorageMedium() {
    if (medium_.tymed != TYMED_NULL) ReleaseStgMedium(&medium_);
  }
  STGMEDIUM* get() { return &medium_; }

 private:
  STGMEDIUM medium_{};
};

// Keeps a global memory block locked while it is read.
class LockedMemory {
 public:
  explicit LockedMemory(HGLOBAL memory) : memory_(memory), data_(GlobalLock(memory)) {}
  LockedMemory(const LockedMemory&) = delete;
  LockedMemory& operator=(const LockedMemory&) = delete;
  ~LockedMemory() {
    if (data_) GlobalUnlock(memory_);
  }
  const void* data() const { return data_; }
  std::size_t size() const { return data_ ? GlobalSize(memory_) : 0; }

 private:
  HGLOBAL memory_;
  void* data_;
};

// The list is read in one pass over the block: DragQueryFileW starts at the
// list's head for every name it is asked for, which for thousands of files
// keeps the source (Explorer) and this window waiting for seconds.
std::vector<std::string> dropped_paths(IDataObject* data) {
  FORMATETC format = file_list_format();
  StorageMedium medium;
  if (FAILED(data->GetData(&format, medium.get())) || medium.get()->tymed != TYMED_HGLOBAL)
    return {};
  LockedMemory list(medium.get()->hGlobal);
  if (!list.data()) return {};
  return win32::dropped_file_paths(list.data(), list.size(), win32::system_ansi_code_page());
}

class DropTarget final : public IDropTarget {
 public:
  DropTarget(tcl::Interp& interp, std::string on_drop_command)
      : interp_(interp), on_drop_command_(std::move(on_drop_command)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
      AddRef();
      *object = static_cast<IDropTarget*>(this);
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

  // `effect` comes in as the effects the source allows and goes back as the
  // one this target would take.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format = file_list_format();
    accepts_ = data->QueryGetData(&format) == S_OK;
    *effect = current_effect(*effect);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = current_effect(*effect);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    accepts_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    accepts_ = false;
    DWORD chosen = win32::drop_effect(*effect);
    std::vector<std::string> paths;
    if (chosen != DROPEFFECT_NONE) paths = dropped_paths(data);
    if (paths.empty()) {
      *effect = DROPEFFECT_NONE;
      return S_OK;
    }
    std::vector<tcl::Obj> items(paths.begin(), paths.end());
    try {
      interp_.call({on_drop_command_, tcl::Obj::list(items)});
    } catch (const tcl::Error&) {
      // Reported the way Tk reports a failed event binding.
      Tcl_BackgroundException(interp_.get(), TCL_ERROR);
    }
    *effect = chosen;
    return S_OK;
  }

 private:
  ~DropTarget() = default;
  DWORD current_effect(DWORD allowed) const {
    return accepts_ ? win32::drop_effect(allowed) : DROPEFFECT_NONE;
  }

  std::atomic<ULONG> references_{1};
  tcl::Interp& interp_;
  std::string on_drop_command_;
  bool accepts_ = false;
};

HWND frame_window(tcl::Interp& interp, const std::string& widget) {
  // The frame exists once Tk has mapped the window, which it does when idle.
  interp.call({"update", "idletasks"});
  std::string id = interp.call({"wm", "frame", widget}).str();
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(id, nullptr, 16)));
}

}  // namespace

void load_drop_support(tcl::Interp&) {
  // Once for the UI thread, for the life of the process.
  HRESULT result = OleInitialize(nullptr);
  if (FAILED(result)) throw tcl::Error("OleInitialize: " + win32::error_message(result));
}

void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command) {
  // OLE offers a drop to the top-level window under the pointer, with all its
  // children, so the first widget, the main window, stands for all of them.
  if (widgets.empty()) return;
  HWND window = frame_window(interp, widgets.front());
  auto target = ComPtr<IDropTarget>::attach(new DropTarget(interp, on_drop_command));
  // OLE holds a reference of its own from here on; the window lasts as long
  // as the program.
  HRESULT result = RegisterDragDrop(window, target.get());
  if (FAILED(result)) throw tcl::Error("RegisterDragDrop: " + win32::error_message(result));
}

}  // namespace platform
