// Quoting of Windows command lines, run on every platform: plain C++, checked
// against the quoted text itself and against a splitter that follows the
// Microsoft C runtime's documented rules (the one the fuzz target uses). Under
// wine, runner_test checks the same quoting through CommandLineToArgvW and a
// real child's C runtime.
#include <gtest/gtest.h>

#include "c_runtime_split.h"
#include "readers/windows_command_line.h"

namespace {

TEST(WindowsCommandLine, QuotedOnlyWhenItMustBe) {
  struct Case {
    std::wstring argument, quoted;
  } cases[] = {
      {L"plain", L"plain"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"C:\\path\\no_spaces\\file.apk", L"C:\\path\\no_spaces\\file.apk"},
      {L"quote\"inside", L"\"quote\\\"inside\""},
      {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"中文 名字.apk", L"\"中文 名字.apk\""},
      {L"%PATH%", L"%PATH%"},
      {L"^caret&|<>", L"^caret&|<>"},
  };
  for (const Case& c : cases) EXPECT_EQ(readers::quote_windows_argument(c.argument), c.quoted);
}

TEST(WindowsCommandLine, EveryArgumentComesBackAsOne) {
  const std::vector<std::vector<std::wstring>> table = {
      {L"plain"},
      {L""},
      {L"two words", L"tab\there", L"new\nline"},
      {L"quote\"inside", L"\"", L"\"\"", L"ends with quote\""},
      {L"trailing backslash\\", L"two\\\\", L"C:\\Program Files\\"},
      {L"backslashes before quote\\\"", L"\\\\\"", L"a\\\\\\\"b", L"\\"},
      {L"C:\\path\\no spaces\\file.apk", L"\\\\server\\share\\x.apk"},
      {L"中文 名字.apk", L"emoji 😀", L"日本語\\", L"\"引号\""},
      {L"-leading-dash", L"%PATH%", L"^caret&amp|pipe<>", L"'single'"},
  };
  for (const auto& row : table) {
    std::vector<std::wstring> argv{L"adb"};
    argv.insert(argv.end(), row.begin(), row.end());
    std::wstring line = readers::windows_command_line(argv);
    std::vector<std::wstring> back = apk_test::split_like_the_c_runtime(line);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), L"adb");
    EXPECT_EQ(std::vector<std::wstring>(back.begin() + 1, back.end()), row);
  }
}

}  // namespace
