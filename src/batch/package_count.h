// The batch's packages counted ahead of its walk, for the taskbar's total
// alone: the walk itself lists each folder at its turn, and what a folder
// holds then is what gets installed.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace batch {

class PackageCount {
 public:
  // Counts on a thread of its own, so that no install waits for it, however
  // slow the folders are to list (a share, a phone). The thread
  // holds nothing but the count: the program ends without waiting for it.
  static std::shared_ptr<PackageCount> start(std::vector<std::string> files);
  // Counts now, on the caller's thread.
  static std::shared_ptr<PackageCount> now(const std::vector<std::string>& files);
  // What a count found, one number per dropped path.
  static std::shared_ptr<PackageCount> of(const std::vector<int>& counts);

  // The packages counted in the dropped paths from the `first`th on; -1 until
  // the whole count has ended. Never waits.
  long long from(std::size_t first) const;
  // The batch has ended: a count still running stops at its next path.
  void abandon() { abandoned_ = true; }

 private:
  void count(const std::vector<std::string>& files);
  void set(const std::vector<int>& counts);

  std::vector<long long> from_;  // sums from each path to the end, one more for the end
  std::atomic<bool> ready_{false};
  std::atomic<bool> abandoned_{false};
};

// The packages a dropped path holds as the walk would find them now: 1 for a
// package file, a folder's package files, 0 for anything else.
int count_packages(const std::string& path);

}  // namespace batch
