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
