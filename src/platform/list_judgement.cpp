#include "platform/list_judgement.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fd.h"

namespace platform {

namespace {

// Whether the last item, whose line had no line end, is what the source
// named rather than where a cut fell: an existing file or folder, and not a
// folder that holds another item of the list (a cut after "file:///dir/").
bool last_names_what_was_dropped(const std::vector<std::string>& items, PathKindOf kind_of) {
  const std::string& item = items.back();
  PathKind kind = kind_of(item);
  if (kind == PathKind::missing) return false;
  if (kind != PathKind::directory) return true;
  std::string folder = item;
  while (folder.ends_with('/')) folder.pop_back();
  folder += '/';
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    if (items[i].starts_with(folder)) return false;
  return true;
}

}  // namespace

bool list_names_what_was_dropped(const UriList& list, PathKindOf kind_of) {
  if (list.every_path_must_exist) {
    // A URI that names no local file is the batch's to ignore, as ever.
    for (const std::string& item : list.items)
      if (item.starts_with('/') && kind_of(item) == PathKind::missing) return false;
  }
  return !list.last_must_be_dropped || last_names_what_was_dropped(list.items, kind_of);
}

struct ListJudgement::Shared {
  explicit Shared(UriList list) : list(std::move(list)) {}
  const UriList list;
  // 0 while judged, 1 whole, 2 damaged; written once, before the pipe's byte.
  std::atomic<int> verdict{0};
  // Both ends live as long as either side holds the state: the thread's
  // write never meets a closed pipe.
  Fd read_end, write_end;
};

ListJudgement::ListJudgement(UriList list, PathKindOf kind_of)
    : shared_(std::make_shared<Shared>(std::move(list))) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    shared_->verdict = 2;
    return;
  }
  shared_->read_end.reset(fds[0]);
  shared_->write_end.reset(fds[1]);
  try {
    std::thread([shared = shared_, kind_of] {
      shared->verdict = list_names_what_was_dropped(shared->list, kind_of) ? 1 : 2;
      const char done = 1;
      while (write(shared->write_end.get(), &done, 1) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    shared_->read_end.reset();
    shared_->verdict = 2;
  }
}

ListJudgement::~ListJudgement() = default;

int ListJudgement::descriptor() const { return shared_->read_end.get(); }

std::optional<bool> ListJudgement::verdict() const {
  int verdict = shared_->verdict.load();
  if (verdict == 0) return std::nullopt;
  return verdict == 1;
}

const UriList& ListJudgement::list() const { return shared_->list; }

}  // namespace platform
