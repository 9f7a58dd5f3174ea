// The program: one main window and Tk's event loop.
#include <tk.h>

#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "tcl/interp.h"
#include "tcl/ui_thread.h"
#include "ui/apk_installer_app.h"

int main(int /*argc*/, char** argv) {
  Tcl_FindExecutable(argv[0]);
  try {
    tcl::Interp interp;
    auto ui = tcl::UiThread::create();
    auto app = std::make_shared<ApkInstallerApp>(interp, ui, platform::make_command_runner());
    Tk_MainLoop();
    // Workers still running must not wait for a UI that is gone; they may go
    // on installing until the process ends, which it does now.
    ui->close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "install_apks: %s\n", e.what());
    return 1;
  }
  return 0;
}
