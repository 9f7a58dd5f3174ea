// The main window's side of a batch: the drop target, the drop handler and the
// worker thread that each drop starts.
#include <thread>

#include "batch/installer.h"
#include "ui/apk_installer_app.h"

namespace {

constexpr const char* on_drop_command = "::apk::on_drop";

}  // namespace

void ApkInstallerApp::register_drop_target() {
  interp_.create_command(on_drop_command, [this](tcl::Interp::Args args) {
    if (args.size() != 2) throw tcl::Error("wrong # args: should be \"on_drop data\"");
    on_drop(args[1]);
    return tcl::Obj("copy");  // the action reported back to the drag source
  });
  platform::register_drop_target(interp_, {".", label, frame, scrollbar, output}, on_drop_command);
}

void ApkInstallerApp::on_drop(Tcl_Obj* data) {
  success_count = 0;
  fail_count = 0;
  interp_.call({output, "delete", "1.0", "end"});
  std::vector<std::string> files = tcl::split_list(interp_.get(), data);
  // A background thread: closing the window ends the program without waiting
  // for it. It keeps the window object alive for as long as it runs.
  std::thread([self = shared_from_this(), files = std::move(files)] {
    self->install_apks(files);
  }).detach();
}

batch::BatchInstaller ApkInstallerApp::installer() {
  return batch::BatchInstaller(*runner_, success_count, fail_count,
                               [this](std::string_view text) { return append_text(text); });
}

void ApkInstallerApp::install_apks(const std::vector<std::string>& files) {
  installer().install_apks(files);
}

bool ApkInstallerApp::install_apk(const std::string& apk_path, int index) {
  return installer().install_apk(apk_path, index);
}
