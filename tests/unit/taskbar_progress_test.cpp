// What the taskbar is asked to show of the running batches.
#include "ui/taskbar_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FakeTaskbar : public platform::Taskbar {
 public:
  explicit FakeTaskbar(std::vector<std::string>& calls) : calls_(calls) {}
  void show_progress(int percent, bool failed) override {
    calls_.push_back(std::to_string(percent) + (failed ? " red" : ""));
  }
  void hide_progress() override { calls_.push_back("hidden"); }
  void request_attention() override { calls_.push_back("attention"); }

 private:
  std::vector<std::string>& calls_;
};

batch::Progress at(int done, int total, bool failed = false) { return {done, total, failed, false}; }
batch::Progress ended() { return {0, 0, false, true}; }

TEST(TaskbarProgress, ShowsWhatChangesHidesAtTheEndAndCallsTheUser) {
  std::vector<std::string> calls;
  ui::TaskbarProgress progress(std::make_unique<FakeTaskbar>(calls));
  progress.update(1, at(0, 300));
  progress.update(1, at(1, 300));  // 0 % still
  progress.update(1, at(3, 300));
  progress.update(1, at(4, 300, true));
  progress.update(1, at(300, 300, true));
  progress.update(1, ended());
  EXPECT_EQ(calls, (std::vector<std::string>{"0", "1", "1 red", "100 red", "hidden", "attention"}));
}

TEST(TaskbarProgress, BatchesRunningTogetherShareTheBarAndTheLastEndCalls) {
  std::vector<std::string> calls;
  ui::TaskbarProgress progress(std::make_unique<FakeTaskbar>(calls));
  progress.update(1, at(1, 2));
  progress.update(2, at(0, 2));  // a second drop: 1 of 4
  progress.update(3, ended());   // a drop without packages ends meanwhile
  progress.update(1, at(2, 2));
  progress.update(1, ended());   // 0 of 2 left running
  progress.update(2, at(2, 2));
  progress.update(2, ended());
  EXPECT_EQ(calls,
            (std::vector<std::string>{"50", "25", "50", "0", "100", "hidden", "attention"}));
}

TEST(TaskbarProgress, TheBarNeverGoesBackWhileTheSameBatchesRun) {
  // A total that is not known yet, then one that grows when a folder holds
  // more at its turn than it did when counted.
  std::vector<std::string> calls;
  ui::TaskbarProgress progress(std::make_unique<FakeTaskbar>(calls));
  progress.update(1, at(0, 0));
  progress.update(1, at(1, 0));
  progress.update(1, at(1, 2));
  progress.update(1, at(2, 8));  // 25 %: the bar stays at 50
  progress.update(1, at(3, 8, true));
  progress.update(1, at(6, 8, true));
  progress.update(1, at(8, 8, true));
  progress.update(1, ended());
  EXPECT_EQ(calls, (std::vector<std::string>{"0", "50", "50 red", "75 red", "100 red", "hidden",
                                             "attention"}));
}

TEST(TaskbarProgress, ABatchWithoutPackagesStillCallsTheUser) {
  std::vector<std::string> calls;
  ui::TaskbarProgress progress(std::make_unique<FakeTaskbar>(calls));
  progress.update(1, ended());
  EXPECT_EQ(calls, (std::vector<std::string>{"attention"}));
}

TEST(ShownProgress, WholePercentsOfTheBatch) {
  EXPECT_EQ(ui::ShownProgress::of(at(0, 0)).percent, 0);
  EXPECT_EQ(ui::ShownProgress::of(at(199, 200)).percent, 99);
  EXPECT_EQ(ui::ShownProgress::of(at(200, 200)).percent, 100);
  EXPECT_EQ(ui::ShownProgress::of(at(2'000'000'000, 2'000'000'000)).percent, 100);
  EXPECT_EQ(ui::ShownProgress::of(at(1, 200)), ui::ShownProgress::of(at(0, 200)));
  EXPECT_NE(ui::ShownProgress::of(at(1, 200, true)), ui::ShownProgress::of(at(1, 200)));
}

}  // namespace
