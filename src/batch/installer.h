// One batch: the walk over the dropped paths and the install of each package.
// Kept apart from the window so that it runs with any command runner and any
// log.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/subprocess.h"

namespace batch {

class PackageCount;

// Exactly ".apk", letter case included.
bool is_package_name(std::string_view name);

// Finds a line of output that begins with "Failure". Devices without the
// package manager's `cmd` service ("push install", Android 6 and older) report
// a failed install that way while adb still exits with 0.
class FailureScanner {
 public:
  void feed(std::string_view chunk);
  bool found() const { return found_; }

 private:
  bool found_ = false;
  std::size_t matched_ = 0;  // characters of "Failure" matched at a line start
  bool at_line_start_ = true;
};

// How far one batch has come, as it tells whoever shows it.
struct Progress {
  int done = 0;  // installs of the batch's packages that have ended
  // The batch's packages: those installed, those of the folder at its turn as
  // it was listed then, and those counted in the paths after it; 0 until
  // that count has ended (it starts after the first start line), and `done`
  // at the end. Never below `done` but before the count has ended.
  int total = 0;
  bool failed = false;  // a package failed, or adb could not be run for it
  bool ended = false;   // the summary line is in the log
};

class BatchInstaller {
 public:
  // Writes one piece of text into the log; false once the log is gone.
  using AppendText = std::function<bool(std::string_view)>;
  // Told of the batch's progress on the worker's thread: with done 0 just
  // before the first start line, after each install's last line, and once
  // more after the summary.
  using ReportProgress = std::function<void(const Progress&)>;
  // Starts the count of the dropped paths' packages for the total, when
  // there is progress to report, just after the first start line:
  // PackageCount::start, or now.
  using CountPackages =
      std::function<std::shared_ptr<PackageCount>(const std::vector<std::string>&)>;

  BatchInstaller(platform::CommandRunner& runner, std::atomic<int>& success_count,
                 std::atomic<int>& fail_count, AppendText append_text,
                 ReportProgress report_progress = {}, CountPackages count_packages = {});

  // Both return false when the log went away, and the batch stops there.
  bool install_apks(const std::vector<std::string>& files);
  bool install_apk(const std::string& apk_path, int index);

 private:
  bool walk(const std::vector<std::string>& files);
  bool install_counted(const std::string& apk_path, int index);
  void report();

  platform::CommandRunner& runner_;
  std::atomic<int>& success_count_;
  std::atomic<int>& fail_count_;
  AppendText append_text_;
  ReportProgress report_progress_;
  CountPackages count_packages_;
  const std::vector<std::string>* files_ = nullptr;  // the batch's, while it runs
  std::shared_ptr<PackageCount> count_;
  std::size_t next_path_ = 0;  // the first dropped path after the one at its turn
  int left_here_ = 0;          // packages of the path at its turn not yet installed
  Progress progress_;
};

}  // namespace batch
