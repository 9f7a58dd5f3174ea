// Calls handed from worker threads to the thread that runs the event loop.
#include "tcl/ui_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tcl/interp.h"

namespace {

// Tcl's notifier must be set up before events can be queued.
const bool tcl_ready = (Tcl_FindExecutable(nullptr), true);

void pump_until(const std::function<bool()>& done) {
  while (!done()) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) || (std::this_thread::yield(), 0);
}

TEST(UiThread, CallsRunOnTheUiThreadInEachCallersOrderAndNoneIsLost) {
  auto ui = tcl::UiThread::create();
  constexpr int threads = 6, calls = 500;
  std::vector<std::vector<int>> seen(threads);  // touched on the UI thread only
  std::atomic<int> finished{0}, off_thread{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i)
        EXPECT_TRUE(ui->call([&, t, i] {
          if (!ui->on_ui_thread()) ++off_thread;
          seen[t].push_back(i);
        }));
      ++finished;
    });
  pump_until([&] { return finished == threads; });
  for (auto& w : workers) w.join();
  EXPECT_EQ(off_thread, 0);
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(calls));
    for (int i = 0; i < calls; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

TEST(UiThread, OnTheUiThreadItselfTheCallRunsAtOnce) {
  auto ui = tcl::UiThread::create();
  bool ran = false;
  EXPECT_TRUE(ui->call([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_THROW(ui->call([] { throw tcl::Error("refused"); }), tcl::Error);
}

TEST(UiThread, ClosingReleasesAWaitingCallerAndRefusesNewCalls) {
  auto ui = tcl::UiThread::create();
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] {
    result = ui->call([&] { ran = true; });  // nobody pumps events: it waits
  });
  // Closed while the call waits in the queue, not before it got there.
  while (ui->pending() == 0) std::this_thread::yield();
  ui->close();
  worker.join();
  EXPECT_EQ(result, 0);
  // The event it queued is still there; handling it now must not run the call.
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
  }
  EXPECT_FALSE(ran);
  std::thread late([&] { result = ui->call([&] { ran = true; }); });
  late.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ran);
}

TEST(UiThread, AFailedCallIsThrownToItsCallerAndTheOthersGoOn) {
  auto ui = tcl::UiThread::create();
  struct Outcome {
    bool returned = false;
    std::string thrown;
  };
  // Every third call fails, with a Tcl error or another exception.
  constexpr int threads = 3, calls = 30;
  std::vector<std::vector<Outcome>> outcomes(threads, std::vector<Outcome>(calls));
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i) {
        Outcome& outcome = outcomes[t][i];
        try {
          outcome.returned = ui->call([t, i] {
            std::string what = std::to_string(t) + "/" + std::to_string(i);
            if (i % 3 == 1) throw tcl::Error("invalid command name \".log\" " + what);
            if (i % 3 == 2) throw std::runtime_error(what);
          });
        } catch (const tcl::Error& e) {
          outcome.thrown = std::string("tcl::Error: ") + e.what();
        } catch (const std::exception& e) {
          outcome.thrown = e.what();
        }
      }
      ++finished;
    });
  pump_until([&] { return finished == threads; });
  for (auto& w : workers) w.join();
  for (int t = 0; t < threads; ++t)
    for (int i = 0; i < calls; ++i) {
      std::string what = std::to_string(t) + "/" + std::to_string(i);
      const Outcome& outcome = outcomes[t][i];
      if (i % 3 == 0) {
        EXPECT_TRUE(outcome.returned) << what;
        EXPECT_EQ(outcome.thrown, "") << what;
      } else {
        EXPECT_FALSE(outcome.returned) << what;
        EXPECT_EQ(outcome.thrown,
                  i % 3 == 1 ? "tcl::Error: invalid command name \".log\" " + what : what);
      }
    }
}

}  // namespace
