// Quoting of Windows command lines, run on every platform: plain C++, checked
// against the quoted text itself and against a splitter that follows the
// Microsoft C runtime's documented rules. Under wine, runner_test checks the
// same quoting through CommandLineToArgvW and a real child's C runtime.
#include <gtest/gtest.h>

#include "platform/windows_command_line.h"

namespace {

// Splits a command line's arguments after the program name the way the C
// runtime does: 2n backslashes before a quote give n and the quote opens or
// closes quoting, 2n+1 give n and a literal quote; other backslashes are
// literal; "" inside quotes is a literal quote.
std::vector<std::wstring> split_like_the_c_runtime(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  };
  skip_blanks();
  while (i < line.size()) {
    std::wstring arg;
    bool quoted = false;
    while (i < line.size()) {
      wchar_t c = line[i];
      if (c == L'\\') {
        std::size_t run = 0;
        for (; i < line.size() && line[i] == L'\\'; ++i) ++run;
        bool before_quote = i < line.size() && line[i] == L'"';
        arg.append(before_quote ? run / 2 : run, L'\\');
        if (before_quote && run % 2 == 1) {
          arg.push_back(L'"');
          ++i;
        }
      } else if (c == L'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          arg.push_back(L'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && (c == L' ' || c == L'\t')) {
        break;
      } else {
        arg.push_back(c);
        ++i;
      }
    }
    args.push_back(arg);
    skip_blanks();
  }
  return args;
}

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
  for (const Case& c : cases) EXPECT_EQ(platform::quote_windows_argument(c.argument), c.quoted);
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
    std::wstring line = platform::windows_command_line(argv);
    std::vector<std::wstring> back = split_like_the_c_runtime(line);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), L"adb");
    EXPECT_EQ(std::vector<std::wstring>(back.begin() + 1, back.end()), row);
  }
}

}  // namespace
