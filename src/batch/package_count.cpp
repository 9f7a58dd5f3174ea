#include "batch/package_count.h"

#include <thread>

#include "batch/installer.h"
#include "platform/filesystem.h"
#include "platform/thread.h"

namespace batch {

int count_packages(const std::string& path) {
  platform::PathKind kind =
      platform::is_absolute_path(path) ? platform::path_kind(path) : platform::PathKind::missing;
  if (kind == platform::PathKind::regular_file) return is_package_name(path) ? 1 : 0;
  if (kind != platform::PathKind::directory) return 0;
  return platform::count_files(path, is_package_name).value_or(0);
}

std::shared_ptr<PackageCount> PackageCount::start(std::vector<std::string> files) {
  auto count = std::make_shared<PackageCount>();
  std::thread([count, files = std::move(files)] {
    // On a busy machine the worker's first install goes first.
    platform::lower_thread_priority();
    count->count(files);
  }).detach();
  return count;
}

std::shared_ptr<PackageCount> PackageCount::now(const std::vector<std::string>& files) {
  auto count = std::make_shared<PackageCount>();
  count->count(files);
  return count;
}

std::shared_ptr<PackageCount> PackageCount::of(const std::vector<int>& counts) {
  auto count = std::make_shared<PackageCount>();
  count->set(counts);
  return count;
}

long long PackageCount::from(std::size_t first) const {
  if (!ready_.load(std::memory_order_acquire)) return -1;
  return first < from_.size() ? from_[first] : 0;
}

void PackageCount::count(const std::vector<std::string>& files) {
  std::vector<int> counts;
  counts.reserve(files.size());
  for (const std::string& path : files) {
    if (abandoned_) return;
    counts.push_back(count_packages(path));
  }
  set(counts);
}

void PackageCount::set(const std::vector<int>& counts) {
  from_.assign(counts.size() + 1, 0);
  for (std::size_t i = counts.size(); i-- > 0;) from_[i] = from_[i + 1] + counts[i];
  ready_.store(true, std::memory_order_release);
}

}  // namespace batch
