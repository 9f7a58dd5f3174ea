// The main window: a Tk root window that accepts dropped files, with a prompt
// and the log area that batches write into.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/subprocess.h"
#include "tcl/interp.h"
#include "tcl/ui_thread.h"
#include "ui/taskbar_progress.h"

class ApkInstallerApp : public std::enable_shared_from_this<ApkInstallerApp> {
 public:
  // Builds the whole window in `interp`, whose event loop runs on `ui`.
  // Throws tcl::Error when Tk or the drop support cannot be loaded.
  ApkInstallerApp(tcl::Interp& interp, std::shared_ptr<tcl::UiThread> ui,
                  std::unique_ptr<platform::CommandRunner> runner);
  ApkInstallerApp(const ApkInstallerApp&) = delete;
  ApkInstallerApp& operator=(const ApkInstallerApp&) = delete;

  // Appends `text` to the end of the log and scrolls to it. Any thread; from
  // a worker it waits until the UI thread has done it. False when the text
  // is not in the log: once the window has closed, or when the log area
  // refused it.
  bool append_text(std::string_view text);

  // The drop handler: `data` holds the dropped paths in Tcl's list syntax.
  void on_drop(Tcl_Obj* data);
  // A drop whose list of files arrived damaged: nothing of it is installed,
  // and a line at the end of the log says so.
  void on_damaged_drop();
  // The body of one worker thread: the batch of one drop.
  void install_apks(const std::vector<std::string>& files);

  // The current batch's outcomes, shared by the UI thread and the workers.
  std::atomic<int> success_count{0};
  std::atomic<int> fail_count{0};

  // Widget paths.
  const std::string label = ".label";
  const std::string frame = ".frame";
  const std::string scrollbar = ".frame.scrollbar";
  const std::string output = ".frame.output";

 private:
  void create_menu();
  void show_about_info();
  void create_text_widget_with_scrollbar();
  void register_drop_target();

  tcl::Interp& interp_;
  std::shared_ptr<tcl::UiThread> ui_;
  std::unique_ptr<platform::CommandRunner> runner_;
  // Touched on the UI thread only.
  std::unique_ptr<ui::TaskbarProgress> taskbar_progress_;
  // Numbers the workers' batches, for the taskbar to tell them apart.
  std::atomic<int> batches_started_{0};
};
