#include "batch/installer.h"

#include "batch/package_count.h"
#include "batch/texts.h"
#include "platform/filesystem.h"

namespace batch {

namespace {

constexpr std::string_view package_suffix = ".apk";
constexpr std::string_view failure_marker = "Failure";

}  // namespace

bool is_package_name(std::string_view name) { return name.ends_with(package_suffix); }

void FailureScanner::feed(std::string_view chunk) {
  for (char c : chunk) {
    if (found_) return;
    if (c == '\n') {
      at_line_start_ = true;
      matched_ = 0;
      continue;
    }
    if (!at_line_start_) continue;
    if (c == failure_marker[matched_]) {
      if (++matched_ == failure_marker.size()) found_ = true;
    } else {
      at_line_start_ = false;
    }
  }
}

BatchInstaller::BatchInstaller(platform::CommandRunner& runner, std::atomic<int>& success_count,
                               std::atomic<int>& fail_count, AppendText append_text,
                               ReportProgress report_progress, CountPackages count_packages)
    : runner_(runner),
      success_count_(success_count),
      fail_count_(fail_count),
      append_text_(std::move(append_text)),
      report_progress_(std::move(report_progress)),
      count_packages_(count_packages ? std::move(count_packages) : PackageCount::start) {}

bool BatchInstaller::install_apks(const std::vector<std::string>& files) {
  progress_ = {};
  files_ = &files;
  bool whole = walk(files);
  if (count_) count_->abandon();
  count_.reset();
  files_ = nullptr;
  return whole;
}

bool BatchInstaller::walk(const std::vector<std::string>& files) {
  int index = 1;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    next_path_ = i + 1;
    left_here_ = 0;
    // An item that is not an absolute path (a file on another host, say)
    // would otherwise be looked up from the program's own folder.
    platform::PathKind kind =
        platform::is_absolute_path(path) ? platform::path_kind(path) : platform::PathKind::missing;
    if (kind == platform::PathKind::regular_file && is_package_name(path)) {
      left_here_ = 1;
      if (!install_counted(path, index++)) return false;
    } else if (kind == platform::PathKind::directory) {
      platform::Listing listing = platform::list_directory(path);
      if (listing.error) {
        if (!append_text_(unreadable_folder_line(path, *listing.error))) return false;
        continue;
      }
      // The folder's packages are all found before the first is installed.
      std::vector<std::string> packages;
      for (const std::string& name : listing.names) {
        if (!is_package_name(name)) continue;
        std::string package = platform::join_path(path, name);
        if (platform::path_kind(package) == platform::PathKind::regular_file)
          packages.push_back(std::move(package));
      }
      left_here_ = static_cast<int>(packages.size());
      for (const std::string& package : packages)
        if (!install_counted(package, index++)) return false;
    } else {
      if (!append_text_(ignore_line(path))) return false;
    }
  }
  if (!append_text_(summary_line(success_count_.load(), fail_count_.load()))) return false;
  progress_.ended = true;
  report();
  return true;
}

void BatchInstaller::report() {
  if (!report_progress_) return;
  long long later = count_ ? count_->from(next_path_) : -1;
  if (progress_.ended)
    progress_.total = progress_.done;
  else if (later >= 0)
    // What the count found of the paths still to come, and the path at its
    // turn as it is now: the total follows a folder that changed since.
    progress_.total = static_cast<int>(progress_.done + left_here_ + later);
  report_progress_(progress_);
}

bool BatchInstaller::install_counted(const std::string& apk_path, int index) {
  if (index == 1) report();
  if (!install_apk(apk_path, index)) return false;
  ++progress_.done;
  --left_here_;
  report();
  return true;
}

bool BatchInstaller::install_apk(const std::string& apk_path, int index) {
  if (!append_text_(start_line(index, apk_path))) return false;
  // The count for the total starts once the first start line is in the log,
  // so that nothing of it holds that line back, even on two busy processors;
  // it has the whole first install to end in. A batch without packages
  // needs none.
  if (index == 1 && files_ && report_progress_ && !count_) count_ = count_packages_(*files_);
  FailureScanner scanner;
  platform::CommandResult result = runner_.run(
      {"adb", "install", apk_path}, [&](std::string_view chunk) { scanner.feed(chunk); });
  if (result.error) {
    progress_.failed = true;
    return append_text_(error_line(index, *result.error));
  }
  if (result.exit_status == 0 && !scanner.found()) {
    ++success_count_;
    return append_text_(success_line(index, apk_path));
  }
  ++fail_count_;
  progress_.failed = true;
  return append_text_(failure_line(index, apk_path));
}

}  // namespace batch
