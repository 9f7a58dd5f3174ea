#include "batch/installer.h"

#include <optional>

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

namespace {

// A dropped path as it was when the batch began.
struct Dropped {
  platform::PathKind kind = platform::PathKind::missing;
  std::vector<std::string> packages;  // a folder's, or the package file itself
  std::optional<std::string> error;   // why a folder could not be listed
};

platform::PathKind kind_of(const std::string& path) {
  // An item that is not an absolute path (a file on another host, say)
  // would otherwise be looked up from the program's own folder.
  return platform::is_absolute_path(path) ? platform::path_kind(path)
                                          : platform::PathKind::missing;
}

Dropped look_at(const std::string& path) {
  Dropped dropped;
  dropped.kind = kind_of(path);
  if (dropped.kind == platform::PathKind::regular_file && is_package_name(path)) {
    dropped.packages.push_back(path);
  } else if (dropped.kind == platform::PathKind::directory) {
    platform::Listing listing = platform::list_directory(path);
    if (listing.error) {
      dropped.error = std::move(listing.error);
      return dropped;
    }
    for (const std::string& name : listing.names) {
      if (!is_package_name(name)) continue;
      std::string package = platform::join_path(path, name);
      if (platform::path_kind(package) == platform::PathKind::regular_file)
        dropped.packages.push_back(std::move(package));
    }
  }
  return dropped;
}

}  // namespace

bool BatchInstaller::install_apks(const std::vector<std::string>& files) {
  // Each folder is listed once, before the first install, so that the
  // batch's number of packages is known from its start; a folder's packages
  // are then all found before the first of them is installed, as before.
  std::vector<Dropped> dropped;
  dropped.reserve(files.size());
  int planned = 0;
  for (const std::string& path : files) {
    dropped.push_back(look_at(path));
    planned += static_cast<int>(dropped.back().packages.size());
  }
  progress_ = {0, planned};

  int index = 1;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    Dropped& item = dropped[i];
    planned -= static_cast<int>(item.packages.size());
    // What the path is at its turn decides, as it did when nothing was
    // looked at before: an item gone meanwhile gets its ignore line.
    platform::PathKind kind = kind_of(path);
    if (kind == platform::PathKind::regular_file && is_package_name(path)) {
      progress_.total = progress_.done + 1 + planned;
      if (!install_counted(path, index++)) return false;
    } else if (kind == platform::PathKind::directory) {
      if (item.kind != platform::PathKind::directory) item = look_at(path);
      if (item.error) {
        progress_.total = progress_.done + planned;
        if (!append_text_(unreadable_folder_line(path, *item.error))) return false;
        continue;
      }
      progress_.total = progress_.done + static_cast<int>(item.packages.size()) + planned;
      for (const std::string& package : item.packages)
        if (!install_counted(package, index++)) return false;
    } else {
      progress_.total = progress_.done + planned;
      if (!append_text_(ignore_line(path))) return false;
    }
  }
  if (!append_text_(summary_line(success_count_.load(), fail_count_.load()))) return false;
  progress_.ended = true;
  report();
  return true;
}

bool BatchInstaller::install_counted(const std::string& apk_path, int index) {
  if (index == 1) report();
  if (!install_apk(apk_path, index)) return false;
  ++progress_.done;
  report();
  return true;
}

bool BatchInstaller::install_apk(const std::string& apk_path, int index) {
  if (!append_text_(start_line(index, apk_path))) return false;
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
