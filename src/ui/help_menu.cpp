// The main window's menu bar with its Help menu.
#include "platform/browser.h"
#include "ui/about_info_window.h"
#include "ui/apk_installer_app.h"
#include "ui/web_pages.h"

namespace {

constexpr const char* show_about_command = "::apk::show_about_info";
constexpr const char* open_update_command = "::apk::open_update_page";
constexpr const char* open_home_command = "::apk::open_home_page";

}  // namespace

void ApkInstallerApp::create_menu() {
  interp_.create_command(show_about_command, [this](tcl::Interp::Args) {
    show_about_info();
    return tcl::Obj();
  });
  interp_.create_command(open_update_command, [](tcl::Interp::Args) {
    platform::open_url(std::string(ui::update_page_url));
    return tcl::Obj();
  });
  interp_.create_command(open_home_command, [](tcl::Interp::Args) {
    platform::open_url(std::string(ui::home_page_url));
    return tcl::Obj();
  });

  const std::string menubar = ".menubar", help = ".menubar.help";
  interp_.call({"menu", menubar, "-tearoff", 0});
  interp_.call({".", "configure", "-menu", menubar});
  interp_.call({"menu", help, "-tearoff", 0});
  interp_.call({menubar, "add", "cascade", "-label", "帮助", "-menu", help});
  interp_.call({help, "add", "command", "-label", "关于信息", "-command", show_about_command});
  interp_.call({help, "add", "command", "-label", "更新软件", "-command", open_update_command});
}

void ApkInstallerApp::show_about_info() {
  ui::open_about_info_window(interp_, ".", open_home_command);
}
