// Running real child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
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

// A shell script, with the exit status and output it should come back with.
struct ScriptCase {
  std::string script;
  int status;
  std::string output;
};

TEST(Subprocess, ExitStatusesAndBothStreams) {
  const ScriptCase cases[] = {
      {"echo out; echo err >&2; exit 0", 0, "out\nerr\n"},
      {"exit 3", 3, ""},
      {"kill -9 $$", 128 + 9, ""},
      {"exit 255", 255, ""},
  };
  for (const ScriptCase& c : cases) {
    Outcome r = run({"sh", "-c", c.script});
    EXPECT_FALSE(r.result.error) << c.script;
    EXPECT_EQ(r.result.exit_status, c.status) << c.script;
    EXPECT_EQ(r.output, c.output) << c.script;
  }
}

// Sets SIGCHLD's disposition for as long as it lives.
class ChildSignal {
 public:
  explicit ChildSignal(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, &saved_);
  }
  ChildSignal(const ChildSignal&) = delete;
  ChildSignal& operator=(const ChildSignal&) = delete;
  ~ChildSignal() { sigaction(SIGCHLD, &saved_, nullptr); }

 private:
  struct sigaction saved_;
};

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(Subprocess, WithSigchldIgnoredNoOutcomeBecomesAStatusAndNothingSpins) {
  // The kernel reaps the child by itself then, and its status is gone: every
  // outcome is the system's error, never the exit status 0 waitpid did not
  // fill in. The grandchild holds the pipe for two seconds after its parent
  // has ended, which a wait that spins would spend on the CPU.
  const ScriptCase cases[] = {
      {"echo out; exit 0", 0, "out\n"},
      {"exit 1", 1, ""},
      {"exit 3", 3, ""},
      {"kill -9 $$", 128 + 9, ""},
      {"sleep 2 & echo $! > \"$0\"; echo started; exit 1", 1, "started\n"},
  };
  const std::string no_child = std::system_category().message(ECHILD);
  for (bool ignored : {false, true}) {
    ChildSignal disposition(ignored ? SIG_IGN : SIG_DFL);
    for (const ScriptCase& c : cases) {
      TempDir tmp;
      std::string pid_file = tmp.str("grandchild.pid");
      std::string what = (ignored ? "ignored: " : "default: ") + c.script;
      double cpu = thread_cpu_seconds();
      Outcome r = run({"sh", "-c", c.script, pid_file});
      cpu = thread_cpu_seconds() - cpu;
      if (ignored) {
        EXPECT_EQ(r.result.error, no_child) << what;
      } else {
        EXPECT_EQ(r.result.error, std::nullopt) << what;
        EXPECT_EQ(r.result.exit_status, c.status) << what;
      }
      EXPECT_EQ(r.output, c.output) << what;
      EXPECT_LT(cpu, 0.5) << what;
      pid_t grandchild = 0;
      if (std::ifstream(pid_file) >> grandchild) kill(grandchild, SIGKILL);
    }
  }
}

// Lowers the limit of open descriptors so that exactly `free` more can be
// opened, for as long as it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int free) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    // The children inherit the limit, and a shell moves descriptors it saves
    // to 10 and above: keep the limit well over that, whatever few
    // descriptors the test run was started with.
    highest = std::max(highest, 63);
    // The listing's own descriptor is closed again; fill every gap below the
    // highest one, so that the limit alone says how many are free.
    for (int fd = 0; fd <= highest; ++fd)
      if (fcntl(fd, F_GETFD) < 0) fillers_.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    while (highest >= 0 && fcntl(highest, F_GETFD) < 0) --highest;
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(highest + 1 + free);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  ~DescriptorLimit() {
    setrlimit(RLIMIT_NOFILE, &saved_);
    for (int fd : fillers_) close(fd);
  }

 private:
  rlimit saved_{};
  std::vector<int> fillers_;
};

TEST(Subprocess, NoDescriptorLeftForThePipeIsTheCommandsErrorAndNothingRuns) {
  TempDir tmp;
  std::string marker = tmp.str("ran");
  Outcome r;
  {
    DescriptorLimit limit(1);  // a pipe needs two
    r = run({"touch", marker});
  }
  EXPECT_EQ(r.result.error, std::system_category().message(EMFILE));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Subprocess, WithoutADescriptorToWatchTheChildByItsResultIsStillExact) {
  // Room for the pipe and none for the pidfd: the child is looked at now and
  // then instead, also while a grandchild holds the pipe.
  TempDir tmp;
  std::string pid_file = tmp.str("grandchild.pid");
  Outcome r;
  {
    DescriptorLimit limit(2);
    r = run({"sh", "-c", "sleep 300 & echo $! > \"$0\"; echo out; exit 3", pid_file});
  }
  EXPECT_EQ(r.result.error, std::nullopt);
  EXPECT_EQ(r.result.exit_status, 3);
  EXPECT_EQ(r.output, "out\n");
  pid_t grandchild = 0;
  if (std::ifstream(pid_file) >> grandchild) kill(grandchild, SIGKILL);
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
