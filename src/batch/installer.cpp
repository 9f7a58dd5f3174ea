#include "batch/installer.h"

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

bool BatchInstaller::install_apks(const std::vector<std::string>& files) {
  int index = 1;
  for (const std::string& path : files) {
    // An item that is not an absolute path (a file on another host, say)
    // would otherwise be looked up from the program's own folder.
    platform::PathKind kind =
        platform::is_absolute_path(path) ? platform::path_kind(path) : platform::PathKind::missing;
    if (kind == platform::PathKind::regular_file && is_package_name(path)) {
      if (!install_apk(path, index++)) return false;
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
      for (const std::string& package : packages)
        if (!install_apk(package, index++)) return false;
    } else {
      if (!append_text_(ignore_line(path))) return false;
    }
  }
  return append_text_(summary_line(success_count_.load(), fail_count_.load()));
}

bool BatchInstaller::install_apk(const std::string& apk_path, int index) {
  if (!append_text_(start_line(index, apk_path))) return false;
  FailureScanner scanner;
  platform::CommandResult result = runner_.run(
      {"adb", "install", apk_path}, [&](std::string_view chunk) { scanner.feed(chunk); });
  if (result.error) return append_text_(error_line(index, *result.error));
  if (result.exit_status == 0 && !scanner.found()) {
    ++success_count_;
    return append_text_(success_line(index, apk_path));
  }
  ++fail_count_;
  return append_text_(failure_line(index, apk_path));
}

}  // namespace batch
