// Running real child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/subprocess.h"
#include "test_support.h"

namespace {

struct Outcome {
  platform::CommandResult result;
  std::string output;
};

Outcome run(const std::vector<std::string>& argv) {
  Outcome r;
  r.result = platform::make_command_runner()->run(argv, [&](std::string_view s) { r.output += s; });
  return r;
}

TEST(Subprocess, ArgumentsArriveOneEachWhateverTheyHold) {
  std::vector<std::string> args = {"with space", "中文 😀", "\"quoted\" 'single'", "$HOME; rm -rf /",
                                   "`id`", "back\\slash", "new\nline", "", "-x", "[exec x] {y}", "*"};
  std::vector<std::string> argv = {"sh", "-c", "printf '%s\\0' \"$@\"", "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  Outcome r = run(argv);
  ASSERT_FALSE(r.result.error);
  std::string expected;
  for (const std::string& a : args) expected += a + '\0';
  EXPECT_EQ(r.output, expected);
}

TEST(Subprocess, ExitStatusesAndBothStreams) {
  struct Case {
    std::string script;
    int status;
    std::string output;
  } cases[] = {
      {"echo out; echo err >&2; exit 0", 0, "out\nerr\n"},
      {"exit 3", 3, ""},
      {"kill -9 $$", 128 + 9, ""},
      {"exit 255", 255, ""},
  };
  for (const Case& c : cases) {
    Outcome r = run({"sh", "-c", c.script});
    EXPECT_FALSE(r.result.error) << c.script;
    EXPECT_EQ(r.result.exit_status, c.status) << c.script;
    EXPECT_EQ(r.output, c.output) << c.script;
  }
}

TEST(Subprocess, LargeOutputOnBothStreamsDoesNotBlock) {
  Outcome r = run({"sh", "-c", "head -c 3000000 /dev/zero; head -c 5000000 /dev/zero >&2; echo end"});
  EXPECT_EQ(r.result.exit_status, 0);
  EXPECT_EQ(r.output.size(), 8000004u);
}

TEST(Subprocess, ProgramThatCannotBeRun) {
  TempDir tmp;
  std::string plain = tmp.file("not-executable", "#!/bin/sh\n");
  Outcome missing = run({"no-such-program-anywhere", "install", "x.apk"});
  ASSERT_TRUE(missing.result.error);
  EXPECT_EQ(*missing.result.error, "No such file or directory");
  Outcome denied = run({plain});
  ASSERT_TRUE(denied.result.error);
  EXPECT_EQ(*denied.result.error, "Permission denied");
}

TEST(Subprocess, ReturnsWhenTheChildEndsEvenIfADaemonKeepsThePipe) {
  // What adb does on its first call: it leaves a server behind that inherited
  // its standard output.
  TempDir tmp;
  std::string pid_file = tmp.str("daemon.pid");
  Outcome r = run({"sh", "-c", "sleep 300 & echo $! > \"$0\"; echo started", pid_file});
  EXPECT_EQ(r.result.exit_status, 0);
  EXPECT_EQ(r.output, "started\n");
  pid_t daemon = 0;
  std::ifstream(pid_file) >> daemon;
  ASSERT_GT(daemon, 0);
  EXPECT_EQ(kill(daemon, 0), 0) << "the daemon should still be running";
  kill(daemon, SIGKILL);
}

TEST(Subprocess, NoDescriptorOfOursReachesTheChild) {
  // A descriptor opened by another thread without close-on-exec.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 57), 57);
  Outcome r = run({"sh", "-c", "ls /proc/$$/fd"});
  close(57);
  close(fd);
  EXPECT_EQ(r.output, "0\n1\n2\n");
}

TEST(Subprocess, ChildrenOfManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        std::string word = std::to_string(t) + "-" + std::to_string(i);
        Outcome r = run({"echo", word});
        if (r.output == word + "\n" && r.result.exit_status == 0) ++right;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(right, 160);
}

}  // namespace
