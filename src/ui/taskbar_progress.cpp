#include "ui/taskbar_progress.h"

#include <algorithm>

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
  bool changed_batches = progress.ended ? running_.erase(batch) > 0
                                        : running_.insert_or_assign(batch, progress).second;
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
  // The bar only rises while the same batches run: a total that grows, when
  // a folder holds more at its turn than it did when counted, does not take
  // back what was shown. A batch that starts or ends starts it afresh.
  if (!changed_batches) now.percent = std::max(now.percent, shown_.percent);
  if (now == shown_) return;
  shown_ = now;
  taskbar_->show_progress(now.percent, now.failed);
}

}  // namespace ui
