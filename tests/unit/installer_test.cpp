// The walk over a drop's paths, against a fake adb and a recording log.
#include "batch/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "batch/package_count.h"
#include "batch/texts.h"
#include "platform/filesystem.h"
#include "test_support.h"

namespace {

// Answers by the package's path; records every command.
class FakeRunner : public platform::CommandRunner {
 public:
  std::map<std::string, platform::CommandResult> results;  // by package path
  std::map<std::string, std::string> outputs;
  std::vector<std::vector<std::string>> calls;

  platform::CommandResult run(const std::vector<std::string>& argv,
                              const platform::OutputSink& on_output) override {
    calls.push_back(argv);
    const std::string& path = argv.back();
    if (auto it = outputs.find(path); it != outputs.end()) {
      // in small pieces, as a pipe may deliver it
      for (std::size_t i = 0; i < it->second.size(); i += 3) on_output(it->second.substr(i, 3));
    }
    auto it = results.find(path);
    return it == results.end() ? platform::CommandResult{} : it->second;
  }
};

struct Batch {
  FakeRunner runner;
  std::atomic<int> successes{0}, failures{0};
  std::string log;
  batch::BatchInstaller installer{runner, successes, failures, [this](std::string_view text) {
                                    log += text;
                                    return true;
                                  }};
};

std::string ok(int n, const std::string& path) {
  return batch::start_line(n, path) + batch::success_line(n, path);
}
std::string failed(int n, const std::string& path) {
  return batch::start_line(n, path) + batch::failure_line(n, path);
}

TEST(BatchWalk, ExactLines) {
  // The texts users see, written out once in full.
  EXPECT_EQ(batch::start_line(12, "/a b.apk"), "12. 正在安装：/a b.apk...\n");
  EXPECT_EQ(batch::success_line(1, "/x.apk"), "1. 安装成功：/x.apk\n");
  EXPECT_EQ(batch::failure_line(2, "/x.apk"), "2. 安装失败：/x.apk\n");
  EXPECT_EQ(batch::error_line(3, "No such file or directory"), "3. 运行命令时出错：No such file or directory\n");
  EXPECT_EQ(batch::ignore_line("/x.txt"), "忽略非APK文件：/x.txt\n");
  EXPECT_EQ(batch::summary_line(10, 0), "\n安装完成。成功：10，失败：0\n");
}

TEST(BatchWalk, FilesThenFolderOneLevelDeepInListingOrder) {
  TempDir tmp;
  std::string a = tmp.file("a.apk"), b = tmp.file("b.apk");
  std::string folder = tmp.dir("folder");
  tmp.file("folder/one.apk");
  tmp.file("folder/two.apk");
  tmp.file("folder/notes.txt");
  tmp.file("folder/UPPER.APK");
  tmp.file("folder/sub/deep.apk");
  tmp.dir("folder/dir.apk");
  std::filesystem::create_symlink(a, tmp.path() / "folder" / "link.apk");
  std::filesystem::create_symlink(tmp.str("nowhere"), tmp.path() / "folder" / "dangling.apk");

  // the order the file system lists them in, whatever it is
  std::vector<std::string> listed;
  for (const std::string& name : platform::list_directory(folder).names)
    if (name == "one.apk" || name == "two.apk" || name == "link.apk") listed.push_back(folder + "/" + name);
  ASSERT_EQ(listed.size(), 3u);

  Batch batch;
  ASSERT_TRUE(batch.installer.install_apks({a, b, folder}));

  std::string expected = ok(1, a) + ok(2, b);
  int n = 3;
  for (const std::string& path : listed) expected += ok(n++, path);
  expected += batch::summary_line(5, 0);
  EXPECT_EQ(batch.log, expected);
  ASSERT_EQ(batch.runner.calls.size(), 5u);
  EXPECT_EQ(batch.runner.calls[0], (std::vector<std::string>{"adb", "install", a}));
}

TEST(BatchWalk, WhatIsNotAPackage) {
  TempDir tmp;
  std::string upper = tmp.file("X.APK"), mixed = tmp.file("y.Apk"), text = tmp.file("z.txt");
  std::string missing = tmp.str("gone.apk"), empty_dir = tmp.dir("empty");
  std::string dir_named_apk = tmp.dir("d.apk");
  Batch batch;
  batch.installer.install_apks({upper, mixed, text, missing, empty_dir, dir_named_apk, "/dev/null"});
  EXPECT_EQ(batch.log, batch::ignore_line(upper) + batch::ignore_line(mixed) + batch::ignore_line(text) +
                           batch::ignore_line(missing) + batch::ignore_line("/dev/null") +
                           batch::summary_line(0, 0));
  EXPECT_TRUE(batch.runner.calls.empty());
}

TEST(BatchWalk, NamesThatAreNotUtf8ReachAdbExactlyAndShowReadably) {
  // GBK names, as unzip leaves them from an archive made on Chinese Windows.
  TempDir tmp;
  const std::string gbk = "\xCE\xA2\xD0\xC5.apk", shown = "\xCE\xA2\uFFFD\uFFFD.apk";
  std::string dropped = tmp.file("one/" + gbk), folder = tmp.dir("two");
  std::string listed = tmp.file("two/" + gbk), text = tmp.file("\xD0\xC5.txt");
  Batch batch;
  batch.installer.install_apks({dropped, folder, text});
  ASSERT_EQ(batch.runner.calls.size(), 2u);
  EXPECT_EQ(batch.runner.calls[0][2], dropped);
  EXPECT_EQ(batch.runner.calls[1][2], listed);
  // the same way for a dropped file and for one found in a folder
  EXPECT_EQ(batch.log, ok(1, tmp.str("one/") + shown) + ok(2, tmp.str("two/") + shown) +
                           "忽略非APK文件：" + tmp.str("") + "/\uFFFD\uFFFD.txt\n" + batch::summary_line(2, 0));
}

TEST(BatchWalk, AnItemThatIsNotAnAbsolutePathIsIgnored) {
  // A file on another host arrives as its URI; a relative path must never be
  // looked up from the program's own folder, even where something is there.
  TempDir tmp;
  tmp.file("otherhost/tmp/a.apk");
  tmp.file("file:/otherhost/tmp/a.apk");
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  Batch batch;
  batch.installer.install_apks({"otherhost/tmp/a.apk", "file://otherhost/tmp/a.apk", "."});
  std::filesystem::current_path(saved);
  EXPECT_EQ(batch.log, batch::ignore_line("otherhost/tmp/a.apk") +
                           batch::ignore_line("file://otherhost/tmp/a.apk") + batch::ignore_line(".") +
                           batch::summary_line(0, 0));
  EXPECT_TRUE(batch.runner.calls.empty());
}

TEST(BatchWalk, DuplicatesAreInstalledAgainUnderNewNumbers) {
  TempDir tmp;
  std::string a = tmp.file("a.apk");
  Batch batch;
  batch.installer.install_apks({a, a});
  EXPECT_EQ(batch.log, ok(1, a) + ok(2, a) + batch::summary_line(2, 0));
}

TEST(BatchWalk, JoinsFolderPathsWithOneSeparator) {
  TempDir tmp;
  tmp.file("f/p.apk");
  Batch batch;
  batch.installer.install_apks({tmp.str("f") + "/"});
  EXPECT_EQ(batch.runner.calls.at(0).at(2), tmp.str("f") + "/p.apk");
  EXPECT_EQ(platform::join_path("/a", "b"), "/a/b");
  EXPECT_EQ(platform::join_path("/", "b"), "/b");
}

TEST(BatchWalk, OutcomesAndCounters) {
  TempDir tmp;
  std::string good = tmp.file("good.apk"), bad = tmp.file("bad.apk"), old = tmp.file("old.apk"),
              noisy = tmp.file("noisy.apk"), broken = tmp.file("broken.apk"),
              killed = tmp.file("killed.apk");
  Batch batch;
  batch.runner.results[bad] = {std::nullopt, 1};
  batch.runner.results[killed] = {std::nullopt, 128 + 9};
  // push install on old devices: status 0 with a failure on standard output
  batch.runner.outputs[old] = "\tpkg: /data/local/tmp/old.apk\nFailure [INSTALL_FAILED_VERSION_DOWNGRADE]\n";
  // "Failure" not at a line's start is not a failure
  batch.runner.outputs[noisy] = "Performing Streamed Install\nno Failure here\nSuccess\n";
  batch.runner.results[broken] = {"No such file or directory", 0};
  batch.installer.install_apks({good, bad, old, noisy, broken, killed, good});
  EXPECT_EQ(batch.log, ok(1, good) + failed(2, bad) + failed(3, old) + ok(4, noisy) +
                           batch::start_line(5, broken) + batch::error_line(5, "No such file or directory") +
                           failed(6, killed) + ok(7, good) + batch::summary_line(3, 3));
  EXPECT_EQ(batch.successes, 3);
  EXPECT_EQ(batch.failures, 3);
}

TEST(BatchWalk, SummaryShowsTheSharedCountersAsTheyAre) {
  // A second drop during a batch resets the counters that both batches
  // share; the walk itself never does.
  TempDir tmp;
  std::string a = tmp.file("a.apk");
  Batch batch;
  batch.successes = 7;
  batch.failures = 7;
  batch.installer.install_apks({a});
  EXPECT_EQ(batch.log, ok(1, a) + batch::summary_line(8, 7));
}

TEST(BatchWalk, StopsWhenTheLogIsGone) {
  TempDir tmp;
  std::string a = tmp.file("a.apk");
  FakeRunner runner;
  std::atomic<int> s{0}, f{0};
  int appends = 0;
  batch::BatchInstaller installer(runner, s, f, [&](std::string_view) { return ++appends < 2; });
  EXPECT_FALSE(installer.install_apks({a, a, a}));
  EXPECT_EQ(runner.calls.size(), 1u);
}

TEST(BatchWalk, UnreadableFolderGetsALineAndTheBatchGoesOn) {
  // Root reads any folder, so the walk runs in a child that has given that up.
  TempDir tmp;
  std::string locked = tmp.dir("locked");
  tmp.file("locked/x.apk");
  std::string after = tmp.file("after.apk");
  chmod(locked.c_str(), 0);
  chmod(tmp.str().c_str(), 0755);
  chmod(after.c_str(), 0644);
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    Batch batch;
    batch.successes = 0;
    batch.failures = 0;
    batch.installer.install_apks({locked, after});
    std::string expected = batch::unreadable_folder_line(locked, "Permission denied") + ok(1, after) +
                           batch::summary_line(1, 0);
    _exit(batch.log == expected ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The reports of a batch, each with the log as it was when it came.
struct Reported {
  batch::Progress progress;
  std::string log;
};

TEST(BatchProgress, ReportsBeforeTheFirstStartLineAndAfterEachEndWithTheTotal) {
  // The count starts after the first start line: the first report has no
  // total yet (the bar shows 0 % either way).
  TempDir tmp;
  std::string a = tmp.file("a.apk"), text = tmp.file("b.txt"), folder = tmp.dir("f");
  std::string one = tmp.file("f/one.apk"), two = tmp.file("f/two.apk");
  tmp.file("f/notes.txt");
  FakeRunner runner;
  runner.results[a] = {std::nullopt, 1};
  std::atomic<int> s{0}, f{0};
  std::string log;
  std::vector<Reported> reports;
  batch::BatchInstaller installer(
      runner, s, f, [&](std::string_view text) { log += text; return true; },
      [&](const batch::Progress& p) { reports.push_back({p, log}); }, batch::PackageCount::now);
  ASSERT_TRUE(installer.install_apks({text, a, folder}));

  struct Expected {
    int done, total;
    bool failed, ended;
    std::size_t lines;  // of the log when it came
  } expected[] = {{0, 0, false, false, 1}, {1, 3, true, false, 3}, {2, 3, true, false, 5},
                  {3, 3, true, false, 7}, {3, 3, true, true, 9}};
  ASSERT_EQ(reports.size(), std::size(expected));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const batch::Progress& p = reports[i].progress;
    EXPECT_EQ(p.done, expected[i].done) << i;
    EXPECT_EQ(p.total, expected[i].total) << i;
    EXPECT_EQ(p.failed, expected[i].failed) << i;
    EXPECT_EQ(p.ended, expected[i].ended) << i;
    EXPECT_EQ(std::count(reports[i].log.begin(), reports[i].log.end(), '\n'), expected[i].lines) << i;
  }
}

TEST(BatchProgress, ErrorsCountAsFailedAndABatchWithoutPackagesOnlyEnds) {
  TempDir tmp;
  std::string broken = tmp.file("broken.apk"), text = tmp.file("x.txt");
  struct Case {
    std::vector<std::string> files;
    std::vector<std::pair<int, bool>> reports;  // done, failed
  } cases[] = {
      {{broken}, {{0, false}, {1, true}, {1, true}}},
      {{text}, {{0, false}}},
      {{}, {{0, false}}},
  };
  for (const Case& c : cases) {
    Batch batch;
    batch.runner.results[broken] = {"No such file or directory", 0};
    std::vector<batch::Progress> reports;
    batch::BatchInstaller installer(batch.runner, batch.successes, batch.failures,
                                    [](std::string_view) { return true; },
                                    [&](const batch::Progress& p) { reports.push_back(p); });
    installer.install_apks(c.files);
    ASSERT_EQ(reports.size(), c.reports.size()) << c.files.size();
    for (std::size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].done, c.reports[i].first);
      EXPECT_EQ(reports[i].failed, c.reports[i].second);
    }
    EXPECT_TRUE(reports.back().ended);
  }
}

TEST(BatchProgress, AnItemThatChangesBeforeItsTurnIsTakenAsItIsThen) {
  // A package removed while the batch runs gets its ignore line, as it did
  // before anything was looked at ahead; the total follows.
  TempDir tmp;
  std::string first = tmp.file("first.apk"), gone = tmp.file("gone.apk");
  FakeRunner runner;
  std::atomic<int> s{0}, f{0};
  std::string log;
  std::vector<batch::Progress> reports;
  runner.results[first] = {std::nullopt, 0};
  batch::BatchInstaller installer(
      runner, s, f, [&](std::string_view text) { log += text; return true; },
      [&](const batch::Progress& p) {
        reports.push_back(p);
        if (p.done == 1) std::filesystem::remove(gone);
      },
      batch::PackageCount::now);
  installer.install_apks({first, gone});
  EXPECT_EQ(log, ok(1, first) + batch::ignore_line(gone) + batch::summary_line(1, 0));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].total, 2);
  EXPECT_EQ(reports[2].done, 1);
  EXPECT_EQ(reports[2].total, 1);
}

TEST(BatchProgress, TheTotalFollowsWhatEachFolderHoldsAtItsTurn) {
  // The count was made at the start; the folders changed since, or the count
  // has not ended. Each folder is listed at its turn all the same, and the
  // total is what is done, what that folder holds now and what the count
  // found after it: never below what is done.
  TempDir tmp;
  std::string a = tmp.file("a.apk"), folder = tmp.dir("f");
  tmp.file("f/1.apk");
  tmp.file("f/2.apk");
  tmp.file("f/3.apk");
  struct Case {
    const char* what;
    std::shared_ptr<batch::PackageCount> count;
    std::vector<std::pair<int, int>> reports;  // done, total
  } cases[] = {
      {"as counted", batch::PackageCount::of({1, 3}),
       {{0, 0}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {4, 4}}},
      {"more at its turn", batch::PackageCount::of({1, 1}),
       {{0, 0}, {1, 2}, {2, 4}, {3, 4}, {4, 4}, {4, 4}}},
      {"fewer at its turn", batch::PackageCount::of({1, 9}),
       {{0, 0}, {1, 10}, {2, 4}, {3, 4}, {4, 4}, {4, 4}}},
      {"a count that has not ended", std::make_shared<batch::PackageCount>(),
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 4}}},
  };
  for (const Case& c : cases) {
    Batch batch;
    std::vector<std::pair<int, int>> reports;
    batch::BatchInstaller installer(
        batch.runner, batch.successes, batch.failures, [](std::string_view) { return true; },
        [&](const batch::Progress& p) { reports.emplace_back(p.done, p.total); },
        [&](const std::vector<std::string>&) { return c.count; });
    ASSERT_TRUE(installer.install_apks({a, folder}));
    EXPECT_EQ(reports, c.reports) << c.what;
    EXPECT_EQ(batch.runner.calls.size(), 4u) << c.what;
  }
}

TEST(BatchProgress, AFolderChangedBeforeItsTurnInstallsWhatItHoldsThen) {
  // While the first folder installs, the second loses one package and gains
  // another: the new one is installed, the old one never tried.
  TempDir tmp;
  std::string first = tmp.dir("A"), second = tmp.dir("B");
  std::string a = tmp.file("A/a.apk"), old = tmp.file("B/old.apk"), kept = tmp.file("B/kept.apk");
  std::string added = tmp.str("B/new.apk");
  Batch batch;
  std::vector<batch::Progress> reports;
  batch::BatchInstaller installer(
      batch.runner, batch.successes, batch.failures,
      [&](std::string_view text) {
        batch.log += text;
        if (text == batch::start_line(1, a)) {
          std::filesystem::remove(old);
          std::ofstream(added) << "x";
        }
        return true;
      },
      [&](const batch::Progress& p) { reports.push_back(p); }, batch::PackageCount::now);
  ASSERT_TRUE(installer.install_apks({first, second}));
  std::vector<std::string> installed;
  for (const auto& call : batch.runner.calls) installed.push_back(call.at(2));
  std::sort(installed.begin() + 1, installed.end());
  EXPECT_EQ(installed, (std::vector<std::string>{a, kept, added}));
  EXPECT_EQ(batch.successes, 3);
  EXPECT_EQ(batch.failures, 0);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[1].total, 3);  // counted after a.apk's start line: B as it is then
  EXPECT_EQ(reports.back().total, 3);
}

TEST(PackageCount, CountsAsTheWalkFindsOnAThreadOfItsOwn) {
  TempDir tmp;
  std::string package = tmp.file("a.apk"), text = tmp.file("b.txt"), folder = tmp.dir("f");
  for (const char* name : {"f/1.apk", "f/2.apk", "f/notes.txt", "f/UPPER.APK", "f/sub/deep.apk"})
    tmp.file(name);
  tmp.dir("f/dir.apk");
  std::filesystem::create_symlink(package, tmp.path() / "f" / "link.apk");
  std::filesystem::create_symlink(folder, tmp.path() / "f" / "folder-link.apk");
  std::filesystem::create_symlink(tmp.str("nowhere"), tmp.path() / "f" / "dangling.apk");
  std::string locked = tmp.dir("locked");
  tmp.file("locked/x.apk");
  chmod(locked.c_str(), 0);
  // root reads a folder whatever its mode
  int in_locked = geteuid() == 0 ? 1 : 0;
  chmod(tmp.str().c_str(), 0755);
  struct Case {
    std::string path;
    int count;
  } cases[] = {
      {package, 1},        {text, 0},         {folder, 3},          {folder + "/", 3},
      {tmp.dir("empty"), 0}, {tmp.str("gone"), 0}, {"f", 0},          {"/dev/null", 0},
      {locked, in_locked},
  };
  std::vector<std::string> files;
  long long all = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(batch::count_packages(c.path), c.count) << c.path;
    files.push_back(c.path);
    all += c.count;
  }
  auto count = batch::PackageCount::start(files);
  for (int i = 0; i < 1000 && count->from(0) < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(count->from(0), all);
  EXPECT_EQ(count->from(2), all - 1);
  EXPECT_EQ(count->from(files.size()), 0);
  chmod(locked.c_str(), 0755);
}

TEST(FailureScanner, FindsFailureOnlyAtALineStartAcrossChunks) {
  struct Case {
    std::vector<std::string> chunks;
    bool found;
  } cases[] = {
      {{"Failure [X]\n"}, true},
      {{"Success\n", "Fail", "ure [INSTALL_FAILED]"}, true},
      {{"Success\r\nFailure"}, true},
      {{"Success\n"}, false},
      {{"adb: failed to install: Failure [X]\n"}, false},
      {{" Failure\n"}, false},
      {{"Fail\n", "ure\n"}, false},
      {{"Failur"}, false},
      {{"FAILURE\n"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    batch::FailureScanner scanner;
    for (const std::string& chunk : c.chunks) scanner.feed(chunk);
    EXPECT_EQ(scanner.found(), c.found) << ::testing::PrintToString(c.chunks);
  }
}

}  // namespace
