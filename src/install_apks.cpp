// The program: one main window and Tk's event loop.
#include <tk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/subprocess.h"
#include "tcl/interp.h"
#include "tcl/ui_thread.h"
#include "ui/apk_installer_app.h"

#ifdef _WIN32
#include "platform/win32.h"
#else
#include <libintl.h>
#include <signal.h>

#include <clocale>
#endif

namespace {

// Runs the program; a message for the user when it cannot start.
int run(const char* argv0, std::string& error) {
  Tcl_FindExecutable(argv0);
  try {
    tcl::Interp interp;
    // An error that no caller can take (in an event handler) is one line on
    // standard error: Tk's own handler would show it in a dialog box.
    interp.create_command("::apk::background_error", [](tcl::Interp::Args args) {
      std::fprintf(stderr, "install_apks: %s\n",
                   args.size() > 1 ? tcl::to_utf8(args[1]).c_str() : "background error");
      return tcl::Obj();
    });
    interp.call({"interp", "bgerror", "", "::apk::background_error"});
    auto ui = tcl::UiThread::create();
    auto app = std::make_shared<ApkInstallerApp>(interp, ui, platform::make_command_runner());
#ifdef _WIN32
    // Tk shows its first window without activating it and then calls
    // SetActiveWindow, which leaves a program in the background there. The
    // window comes to the front where Windows allows it: when the process
    // in the foreground started the program or handed it the right (the
    // installer's finish page does).
    SetForegroundWindow(platform::win32::frame_window(interp, "."));
#endif
    Tk_MainLoop();
    // Workers still running must not wait for a UI that is gone; they may go
    // on installing until the process ends, which it does now.
    ui->close();
  } catch (const std::exception& e) {
    error = e.what();
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Tcl's library ships in lib\ beside the program, a place Tcl does not look
  // by itself; Tk's is found next to it. A TCL_LIBRARY set by the user wins.
  if (GetEnvironmentVariableW(L"TCL_LIBRARY", nullptr, 0) == 0) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size())
      path.resize(path.size() * 2);
    path.resize(length);
    path.resize(path.rfind(L'\\') + 1);
    SetEnvironmentVariableW(L"TCL_LIBRARY", (path + L"lib\\tcl8.6").c_str());
  }
  std::string error;
  // On Windows Tcl finds the program's path by itself.
  int status = run(nullptr, error);
  if (status != 0) {
    std::wstring text = platform::win32::to_wide("install_apks: " + error);
    MessageBoxW(nullptr, text.c_str(), L"install_apks", MB_OK | MB_ICONERROR);
  }
  return status;
}

#else

int main(int /*argc*/, char** argv) {
  // An ignored SIGCHLD survives exec, so a launcher can hand it to us; then
  // the kernel reaps adb by itself and its exit status is lost.
  struct sigaction child_default {};
  child_default.sa_handler = SIG_DFL;
  sigemptyset(&child_default.sa_mask);
  sigaction(SIGCHLD, &child_default, nullptr);
  // The system's error texts in the user's language. Only this category: Tcl
  // relies on the C locale's numbers. They come in UTF-8, as everything
  // inside the program, whatever the character set of the user's locale.
  std::setlocale(LC_MESSAGES, "");
  bind_textdomain_codeset("libc", "UTF-8");
  std::string error;
  int status = run(argv[0], error);
  if (status != 0) std::fprintf(stderr, "install_apks: %s\n", error.c_str());
  return status;
}

#endif
