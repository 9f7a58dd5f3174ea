#include "ui/taskbar_progress.h"

namespace ui {

namespace {

int percent_of(long long done, long long total) {
  return total > 0 ? static_cast<int>(done * 100 / total) : 0;
}

}  // namespace

ShownProgress ShownProgress::of(const batch::Progress& progress) {
  return {percent_of(progress.done, progress.total), progress.failed, progress.ended};
}

void TaskbarProgress::update(int batch, const batch::Progress& progress) {
  if (progress.ended)
    running_.erase(batch);
  else
    running_[batch] = progress;
  if (running_.empty()) {
    if (shown_.percent >= 0) taskbar_->hide_progress();
    shown_ = {};
    taskbar_->request_attention();
    return;
  }
  // A second drop during a batch adds its packages to the bar.
  long long done = 0, total = 0;
  bool failed = false;
  for (const auto& [id, each] : running_) {
    done += each.done;
    total += each.total;
    failed = failed || each.failed;
  }
  ShownProgress now{percent_of(done, total), failed, false};
  if (now == shown_) return;
  shown_ = now;
  taskbar_->show_progress(now.percent, now.failed);
}

}  // namespace ui
