#include "ui/apk_installer_app.h"

#include "batch/drop.h"
#include "batch/installer.h"
#include "batch/texts.h"
#include "platform/drop_target.h"
#include "platform/taskbar.h"
#include "ui/display_scale.h"

namespace {

constexpr const char* window_title = "砚舟apk批量安装器";
constexpr const char* prompt_text = "拖动APK文件或文件夹到这里进行安装";

tcl::Error with_context(const char* what, const tcl::Error& e) {
  return tcl::Error(std::string(what) + ": " + e.what());
}

}  // namespace

ApkInstallerApp::ApkInstallerApp(tcl::Interp& interp, std::shared_ptr<tcl::UiThread> ui,
                                 std::unique_ptr<platform::CommandRunner> runner)
    : interp_(interp), ui_(std::move(ui)), runner_(std::move(runner)) {
  // Tk names the application and its window class after argv0.
  interp_.call({"set", "argv0", "install_apks"});
  try {
    interp_.init_tk();
  } catch (const tcl::Error& e) {
    throw with_context("cannot start Tk", e);
  }
  try {
    platform::load_drop_support(interp_);
  } catch (const tcl::Error& e) {
    throw with_context("cannot load drag and drop support", e);
  }
  interp_.call({"wm", "title", ".", window_title});
  // 500x300 at 96 DPI; as large in inches on denser screens.
  const double scale = ui::display_scale(interp_);
  interp_.call({"wm", "geometry", ".", ui::scaled_size(500, 300, scale)});
  success_count = 0;
  fail_count = 0;
  create_menu();
  interp_.call({"label", label, "-text", prompt_text, "-pady", ui::scaled(20, scale)});
  interp_.call({"pack", label, "-side", "top", "-expand", 1});
  create_text_widget_with_scrollbar();
  register_drop_target();
  // Outside the window: its button on the taskbar, which exists once the
  // window is mapped, as it is now.
  taskbar_progress_ =
      std::make_unique<ui::TaskbarProgress>(platform::make_taskbar(interp_, "."));
}

void ApkInstallerApp::create_text_widget_with_scrollbar() {
  interp_.call({"frame", frame});
  interp_.call({"pack", frame, "-fill", "both", "-expand", 1});
  interp_.call({"scrollbar", scrollbar, "-orient", "vertical", "-command",
                tcl::Obj::list({output, "yview"})});
  interp_.call({"pack", scrollbar, "-side", "right", "-fill", "y"});
  interp_.call(
      {"text", output, "-height", 10, "-yscrollcommand", tcl::Obj::list({scrollbar, "set"})});
  interp_.call({"pack", output, "-side", "left", "-fill", "both", "-expand", 1});
}

bool ApkInstallerApp::append_text(std::string_view text) {
  bool written = false;
  try {
    return ui_->call([&] {
      interp_.call({output, "insert", "end", text});
      written = true;
      interp_.call({output, "yview", "moveto", 1.0});
    });
  } catch (const tcl::Error&) {
    // The line is lost, unless only the scrolling after it failed.
    return written;
  }
}

void ApkInstallerApp::register_drop_target() {
  batch::register_drop_target(interp_, {".", label, frame, scrollbar, output},
                              [this](Tcl_Obj* data) { on_drop(data); },
                              [this] { on_damaged_drop(); });
}

void ApkInstallerApp::on_drop(Tcl_Obj* data) {
  success_count = 0;
  fail_count = 0;
  interp_.call({output, "delete", "1.0", "end"});
  std::vector<std::string> files = batch::dropped_paths(interp_, data);
  // The worker keeps the window object alive for as long as it runs.
  batch::start_worker(
      [self = shared_from_this(), files = std::move(files)] { self->install_apks(files); });
}

void ApkInstallerApp::on_damaged_drop() {
  // Added to the log as it is: a batch may still be running, and its lines
  // and counts are not this drop's to clear.
  append_text(batch::damaged_drop_line());
}

void ApkInstallerApp::install_apks(const std::vector<std::string>& files) {
  const int batch_id = ++batches_started_;
  ui::ShownProgress shown;
  // A report goes to the UI thread as a line does, and only when the taskbar
  // would show something else: a batch of thousands hands over about a
  // hundred.
  auto report = [&](const batch::Progress& progress) {
    ui::ShownProgress now = ui::ShownProgress::of(progress);
    if (now == shown) return;
    shown = now;
    ui_->call([&] { taskbar_progress_->update(batch_id, progress); });
  };
  batch::BatchInstaller(
      *runner_, success_count, fail_count,
      [this](std::string_view text) { return append_text(text); }, report)
      .install_apks(files);
}
