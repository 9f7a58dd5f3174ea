// Drops on the main window's frame, the window Windows itself puts around
// Tk's: through OLE, as an IDropTarget for lists of files (CF_HDROP), and as
// the shell's older WM_DROPFILES message, which the shell uses where OLE
// cannot reach the window. Both hand the paths to the drop handler as a Tcl
// list.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drop_target.h"
#include "platform/dropfiles.h"
#include "platform/win32.h"
#include "tcl/interp.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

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

// Hands the paths of one drop to the drop handler; on the UI thread.
class DropHandler {
 public:
  DropHandler(tcl::Interp& interp, std::string on_drop_command)
      : interp_(interp), on_drop_command_(std::move(on_drop_command)) {}

  void deliver(const std::vector<std::string>& paths) const {
    std::vector<tcl::Obj> items(paths.begin(), paths.end());
    try {
      interp_.call({on_drop_command_, tcl::Obj::list(items)});
    } catch (const tcl::Error&) {
      // Reported the way Tk reports a failed event binding.
      Tcl_BackgroundException(interp_.get(), TCL_ERROR);
    }
  }

 private:
  tcl::Interp& interp_;
  std::string on_drop_command_;
};

class DropTarget final : public IDropTarget {
 public:
  explicit DropTarget(DropHandler handler) : handler_(std::move(handler)) {}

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
    handler_.deliver(paths);
    *effect = chosen;
    return S_OK;
  }

 private:
  ~DropTarget() = default;
  DWORD current_effect(DWORD allowed) const {
    return accepts_ ? win32::drop_effect(allowed) : DROPEFFECT_NONE;
  }

  std::atomic<ULONG> references_{1};
  DropHandler handler_;
  bool accepts_ = false;
};

// ---- WM_DROPFILES ----
// A process above the shell's integrity level (the program started with
// "Run as administrator") gets no OLE drops from it: User Interface Privilege
// Isolation blocks the calls. The shell then drops the old way, to a window
// with no OLE target that accepts files (WS_EX_ACCEPTFILES): it copies the
// file list into the target's process (WM_COPYGLOBALDATA) and posts
// WM_DROPFILES, messages that UIPI lets through only when the window allows
// them. Where both ways are registered the shell takes OLE, which also lets
// the program refuse a move; so OLE is registered unless it cannot work.

// The message that carries the file list across processes; no header names it.
constexpr UINT wm_copyglobaldata = 0x0049;
constexpr UINT_PTR drop_files_subclass = 1;

// Owns the HDROP of one WM_DROPFILES.
class DroppedFiles {
 public:
  explicit DroppedFiles(HDROP drop) : drop_(drop) {}
  DroppedFiles(const DroppedFiles&) = delete;
  DroppedFiles& operator=(const DroppedFiles&) = delete;
  ~DroppedFiles() { DragFinish(drop_); }
  // An HDROP is the global memory block of a CF_HDROP list.
  std::vector<std::string> paths() const {
    LockedMemory list(reinterpret_cast<HGLOBAL>(drop_));
    if (!list.data()) return {};
    return win32::dropped_file_paths(list.data(), list.size(), win32::system_ansi_code_page());
  }

 private:
  HDROP drop_;
};

LRESULT CALLBACK drop_files_procedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                      DWORD_PTR data) {
  auto* handler = reinterpret_cast<DropHandler*>(data);
  if (message == WM_DROPFILES) {
    std::vector<std::string> paths = DroppedFiles(reinterpret_cast<HDROP>(w)).paths();
    if (!paths.empty()) handler->deliver(paths);
    return 0;
  }
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, drop_files_procedure, id);
    std::unique_ptr<DropHandler> owned(handler);  // the subclass owned it
  }
  return DefSubclassProc(window, message, w, l);
}

// The messages pass UIPI's filter only into a process above the sender, so
// the filter is opened only when elevated; at low integrity Windows refuses
// the call, and a window that gets no drops that way still gets OLE's.
void accept_dropped_files(HWND window, DropHandler handler, bool elevated) {
  auto owned = std::make_unique<DropHandler>(std::move(handler));
  if (!SetWindowSubclass(window, drop_files_procedure, drop_files_subclass,
                         reinterpret_cast<DWORD_PTR>(owned.get())))
    throw tcl::Error("SetWindowSubclass: " + win32::error_message(GetLastError()));
  owned.release();  // the window's subclass owns it now
  if (elevated) {
    for (UINT message : {UINT(WM_DROPFILES), UINT(WM_COPYDATA), wm_copyglobaldata})
      ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
  }
  DragAcceptFiles(window, TRUE);
}

// The integrity level (a SECURITY_MANDATORY_*_RID) of a process's token.
std::optional<DWORD> integrity_level(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
  win32::Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<unsigned char> label(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenIntegrityLevel, label.data(), size, &size))
    return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
  return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

// Whether this process runs at a higher integrity level than the shell (the
// process of the desktop window, Explorer), whose OLE drags then cannot
// reach it. Not where there is no shell. Where the shell's level cannot be
// read, an elevated process takes the shell to be below it, as it is unless
// UAC is off.
bool above_the_shell(bool elevated) {
  DWORD shell_id = 0;
  HWND shell = GetShellWindow();
  if (!shell || !GetWindowThreadProcessId(shell, &shell_id)) return false;
  win32::Handle shell_process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell_id));
  if (!shell_process) return elevated;
  std::optional<DWORD> ours = integrity_level(GetCurrentProcess());
  std::optional<DWORD> shells = integrity_level(shell_process.get());
  if (!ours || !shells) return elevated;
  return *ours > *shells;
}

}  // namespace

void load_drop_support(tcl::Interp&) {
  // Once for the UI thread, for the life of the process.
  HRESULT result = OleInitialize(nullptr);
  if (FAILED(result)) throw tcl::Error("OleInitialize: " + win32::error_message(result));
}

// The dropped names come in a block that the system's shell makes, not as
// text passed on by a bridge, so the damaged-drop command goes unused here.
void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command, const std::string&) {
  // OLE offers a drop to the top-level window under the pointer, with all its
  // children, so the first widget, the main window, stands for all of them.
  if (widgets.empty()) return;
  HWND window = win32::frame_window(interp, widgets.front());
  bool is_elevated = win32::elevated();
  accept_dropped_files(window, DropHandler(interp, on_drop_command), is_elevated);
  if (above_the_shell(is_elevated)) return;
  auto target = ComPtr<IDropTarget>::attach(new DropTarget(DropHandler(interp, on_drop_command)));
  // OLE holds a reference of its own from here on; the window lasts as long
  // as the program.
  HRESULT result = RegisterDragDrop(window, target.get());
  if (FAILED(result)) throw tcl::Error("RegisterDragDrop: " + win32::error_message(result));
}

}  // namespace platform
