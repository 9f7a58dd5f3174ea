// What the taskbar shows of the running batches: their packages' progress
// together, red while one of them has a failure, and a call for the user when
// the last one ends. A worker compares its batch's ShownProgress before and
// after a report, so that only the reports that change it reach the UI
// thread.
#pragma once

#include <map>
#include <memory>

#include "batch/installer.h"
#include "platform/taskbar.h"

namespace ui {

// What the taskbar shows of one batch: its bar moves in whole percents.
struct ShownProgress {
  int percent = -1;  // none yet
  bool failed = false;
  bool ended = false;

  static ShownProgress of(const batch::Progress& progress);
  bool operator==(const ShownProgress&) const = default;
};

class TaskbarProgress {
 public:
  explicit TaskbarProgress(std::unique_ptr<platform::Taskbar> taskbar)
      : taskbar_(std::move(taskbar)) {}

  // On the UI thread: the last report of batch `batch` (any number that
  // tells the running batches apart).
  void update(int batch, const batch::Progress& progress);

 private:
  std::unique_ptr<platform::Taskbar> taskbar_;
  std::map<int, batch::Progress> running_;
  ShownProgress shown_;
};

}  // namespace ui
