// The judgement of a dropped list on a thread of its own, with a file system
// that answers when the test lets it (a mount that is slow to answer).
#include <gtest/gtest.h>
#include <poll.h>

#include <condition_variable>
#include <mutex>

#include "platform/list_judgement.h"

namespace {

using platform::PathKind;

// A file system whose look-ups wait until it is opened; then every name
// ending in ".apk" is a file.
struct SlowFileSystem {
  std::mutex mutex;
  std::condition_variable opened_changed;
  bool opened = false;
};
SlowFileSystem slow;

PathKind slow_kind(const std::string& path) {
  std::unique_lock lock(slow.mutex);
  slow.opened_changed.wait(lock, [] { return slow.opened; });
  return path.ends_with(".apk") ? PathKind::regular_file : PathKind::missing;
}

void set_opened(bool opened) {
  std::lock_guard lock(slow.mutex);
  slow.opened = opened;
  slow.opened_changed.notify_all();
}

bool readable(int fd, int timeout_ms) {
  pollfd watched{fd, POLLIN, 0};
  return poll(&watched, 1, timeout_ms) == 1;
}

readers::UriList list_in_pieces(std::vector<std::string> items) {
  readers::UriList list;
  list.items = std::move(items);
  list.every_path_must_exist = true;
  return list;
}

TEST(ListJudgement, TheVerdictComesThroughTheDescriptorOnceTheFileSystemAnswers) {
  struct Case {
    std::vector<std::string> items;
    bool whole;
  } cases[] = {
      {{"/d/a.apk", "/d/b.apk"}, true},
      {{"/d/a.apk", "/d/spliced.ap"}, false},
  };
  for (const Case& c : cases) {
    set_opened(false);
    platform::ListJudgement judgement(list_in_pieces(c.items), slow_kind);
    ASSERT_GE(judgement.descriptor(), 0);
    EXPECT_FALSE(readable(judgement.descriptor(), 100));
    EXPECT_EQ(judgement.verdict(), std::nullopt);
    set_opened(true);
    ASSERT_TRUE(readable(judgement.descriptor(), 60000));
    EXPECT_EQ(judgement.verdict(), c.whole) << c.items.back();
    EXPECT_EQ(judgement.list().items, c.items);
  }
}

// Given up while the file system hangs (the drop's bound ran out, the window
// closed): the thread ends later on its own, with nothing freed under it.
TEST(ListJudgement, AJudgementGivenUpLeavesItsThreadWhatItReads) {
  set_opened(false);
  {
    platform::ListJudgement judgement(list_in_pieces({"/d/a.apk", "/d/b.apk"}), slow_kind);
    EXPECT_FALSE(readable(judgement.descriptor(), 100));
  }
  set_opened(true);
  // the thread's last look-up and its write, while this test goes on
  platform::ListJudgement next(list_in_pieces({"/d/c.apk"}), slow_kind);
  ASSERT_TRUE(readable(next.descriptor(), 60000));
  EXPECT_EQ(next.verdict(), true);
}

}  // namespace
