// The taskbar button on Windows: the batch's progress through
// ITaskbarList3, and FlashWindowEx at its end. The button belongs to the
// frame that Windows puts around Tk's window, and the shell takes
// ITaskbarList3 calls for it only once it has said that the button exists,
// with the registered message "TaskbarButtonCreated"; it says so again after
// Explorer has restarted.
#include "platform/taskbar.h"
#include "platform/win32.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <optional>

namespace platform {

namespace {

using win32::ComPtr;

constexpr UINT_PTR taskbar_subclass = 2;

class WindowsTaskbar final : public Taskbar {
 public:
  explicit WindowsTaskbar(HWND frame)
      : frame_(frame), button_created_(RegisterWindowMessageW(L"TaskbarButtonCreated")) {
    if (!button_created_ || !SetWindowSubclass(frame_, procedure, taskbar_subclass,
                                               reinterpret_cast<DWORD_PTR>(this))) {
      frame_ = nullptr;
      return;
    }
    // Explorer runs below a program started as administrator, whose window
    // hears it only so; unelevated there is nothing to open (and at low
    // integrity Windows refuses the call).
    if (win32::elevated())
      ChangeWindowMessageFilterEx(frame_, button_created_, MSGFLT_ALLOW, nullptr);
  }
  WindowsTaskbar(const WindowsTaskbar&) = delete;
  WindowsTaskbar& operator=(const WindowsTaskbar&) = delete;
  ~WindowsTaskbar() override {
    if (frame_) RemoveWindowSubclass(frame_, procedure, taskbar_subclass);
  }

  void show_progress(int percent, bool failed) override {
    wanted_ = Bar{percent, failed};
    apply();
  }

  void hide_progress() override {
    wanted_.reset();
    apply();
  }

  void request_attention() override {
    if (!frame_ || GetForegroundWindow() == frame_) return;
    // The button flashes until the user brings the window to the front.
    FLASHWINFO flash{sizeof flash, frame_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
  }

 private:
  struct Bar {
    int percent;
    bool failed;
  };

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<WindowsTaskbar*>(data);
    if (message == self->button_created_) {
      self->button_created();
      return 0;
    }
    if (message == WM_NCDESTROY) {
      // The window goes before the program's objects do.
      RemoveWindowSubclass(window, procedure, taskbar_subclass);
      self->frame_ = nullptr;
      self->list_ = {};
    }
    return DefSubclassProc(window, message, w, l);
  }

  void button_created() {
    // A new button: what the last one showed is shown again.
    list_ = {};
    applied_state_.reset();
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskbarList3, reinterpret_cast<void**>(&list))))
      return;
    auto owned = ComPtr<ITaskbarList3>::attach(list);
    if (FAILED(owned->HrInit())) return;
    list_ = owned;
    apply();
  }

  void apply() {
    if (!list_.get() || !frame_) return;
    TBPFLAG state = !wanted_ ? TBPF_NOPROGRESS : wanted_->failed ? TBPF_ERROR : TBPF_NORMAL;
    if (wanted_) list_->SetProgressValue(frame_, wanted_->percent, 100);
    if (state != applied_state_) {
      list_->SetProgressState(frame_, state);
      applied_state_ = state;
    }
  }

  HWND frame_;
  UINT button_created_;
  ComPtr<ITaskbarList3> list_;
  std::optional<Bar> wanted_;
  std::optional<TBPFLAG> applied_state_;
};

}  // namespace

std::unique_ptr<Taskbar> make_taskbar(tcl::Interp& interp, const std::string& window) {
  return std::make_unique<WindowsTaskbar>(win32::frame_window(interp, window));
}

}  // namespace platform
