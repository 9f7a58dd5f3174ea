// The Windows command runner with real child processes: arguments quoted so
// that the C runtime (and CommandLineToArgvW) gives each back as it was,
// output and exit status collected, and the program looked up on PATH only.
// Run under wine by scripts/windows/test.sh: `runner_test FAKE_ADB`.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/subprocess.h"
#include "checks.h"
#include "platform/win32.h"
#include "readers/windows_command_line.h"

namespace {

using platform::win32::to_utf8;
using platform::win32::to_wide;

using checks::check;

// Control characters spelt out, to keep each result on one line.
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string show(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    text += '[';
    text += printable(arg);
    text += ']';
  }
  return text;
}

platform::CommandResult run(const std::vector<std::string>& argv, std::string& output) {
  output.clear();
  return platform::make_command_runner()->run(
      argv, [&](std::string_view chunk) { output.append(chunk); });
}

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0, end;
  while ((end = text.find('\0', start)) != text.npos) {
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void set_path(const std::wstring& value) { SetEnvironmentVariableW(L"PATH", value.c_str()); }

// Every string of up to five of these: blanks, quotes, backslashes before a
// quote, at the end or before anything else, a character outside the BMP and
// an unpaired surrogate; the empty one first.
std::vector<std::string> generated_arguments() {
  const std::string alphabet[] = {"a", " ", "\t", "\"", "\\", "\xF0\x9F\x98\x80", "\xED\xA0\x80"};
  std::vector<std::string> all{""}, level{""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const std::string& head : level)
      for (const std::string& c : alphabet) next.push_back(head + c);
    all.insert(all.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return all;
}

// The arguments in runs whose command line stays well within Windows' limit
// of 32,767 characters.
std::vector<std::vector<std::string>> in_command_lines(const std::vector<std::string>& args) {
  std::vector<std::vector<std::string>> lines(1);
  std::size_t length = 0;
  for (const std::string& arg : args) {
    std::size_t quoted = readers::quote_windows_argument(to_wide(arg)).size() + 1;
    if (length + quoted > 30000) {
      lines.emplace_back();
      length = 0;
    }
    lines.back().push_back(arg);
    length += quoted;
  }
  return lines;
}

// The first argument that did not come back as itself, or "".
std::string first_difference(const std::vector<std::string>& sent,
                             const std::vector<std::string>& received) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (i < received.size() && received[i] == sent[i]) continue;
    std::string text = "argument " + std::to_string(i) + " [";
    text += printable(sent[i]);
    text += "] came as ";
    text += i < received.size() ? show({received[i]}) : std::string("nothing");
    return text;
  }
  if (received.size() > sent.size()) return "more arguments than were sent";
  return "";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The system's message for an error code, for the tests that expect it in
  // the program's log.
  if (argc == 3 && std::wstring(argv[1]) == L"--message") {
    std::string message = platform::win32::error_message(static_cast<DWORD>(_wtoi(argv[2])));
    std::fwrite(message.data(), 1, message.size(), stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs("usage: runner_test FAKE_ADB | runner_test --message CODE\n", stderr);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path fake_adb = argv[1];
  const fs::path scratch = fs::temp_directory_path() / L"runner test 中文";
  fs::remove_all(scratch);
  const fs::path bin = scratch / L"bin dir ü 测试";
  fs::create_directories(bin);
  fs::copy_file(fake_adb, bin / L"adb.exe");
  const std::wstring system_path = _wgetenv(L"PATH");

  const std::vector<std::vector<std::string>> table = {
      {"plain"},
      {""},
      {"two words", "tab\there", "new\nline"},
      {"quote\"inside", "\"", "\"\"", "ends with quote\""},
      {"trailing backslash\\", "two\\\\", "C:\\Program Files\\"},
      {"backslashes before quote\\\"", "\\\\\"", "a\\\\\\\"b", "\\"},
      {"C:\\path\\no spaces\\file.apk", "\\\\server\\share\\x.apk"},
      {"中文 名字.apk", "emoji 😀", "日本語\\", "\"引号\""},
      {"-leading-dash", "%PATH%", "^caret&amp|pipe<>", "'single'"},
      // unpaired surrogates (legal in NTFS names) and a path past MAX_PATH
      {"C:\\dir\\a\xED\xA0\x80" "b.apk", "\xED\xB0\x80 x\\", "x\xED\xAF\xBF"},
      {"C:\\" + std::string(300, 'd') + "\\x y.apk"},
  };
  // Through CommandLineToArgvW, the shell's splitter.
  for (const auto& row : table) {
    std::vector<std::wstring> wide{L"C:\\some dir\\adb.exe"};
    for (const std::string& arg : row) wide.push_back(to_wide(arg));
    std::wstring line = readers::windows_command_line(wide);
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> back;
    for (int i = 1; i < count; ++i) back.push_back(to_utf8(split[i]));
    bool first_ok = count > 0 && std::wstring(split[0]) == wide[0];
    LocalFree(split);
    check(first_ok && back == row, "CommandLineToArgvW " + show(row), printable(to_utf8(line)));
  }
  const std::vector<std::string> generated = generated_arguments();
  const std::string generated_name = std::to_string(generated.size()) + " generated arguments";
  {
    std::string difference;
    for (const auto& line_args : in_command_lines(generated)) {
      std::vector<std::wstring> wide{L"C:\\some dir\\adb.exe"};
      for (const std::string& arg : line_args) wide.push_back(to_wide(arg));
      int count = 0;
      LPWSTR* split = CommandLineToArgvW(readers::windows_command_line(wide).c_str(), &count);
      std::vector<std::string> back;
      for (int i = 1; i < count; ++i) back.push_back(to_utf8(split[i]));
      LocalFree(split);
      if (difference.empty()) difference = first_difference(line_args, back);
    }
    check(difference.empty(), "CommandLineToArgvW: " + generated_name + ", each as itself",
          difference);
  }
  // Through a real child's C runtime, found on a PATH folder with spaces and
  // non-ASCII characters in its name.
  set_path(bin.wstring() + L";" + system_path);
  for (const auto& row : table) {
    std::vector<std::string> argv{"adb", "echo"};
    argv.insert(argv.end(), row.begin(), row.end());
    std::string output;
    platform::CommandResult result = run(argv, output);
    check(!result.error && result.exit_status == 0 && split_nul(output) == row,
          "child's argv " + show(row), result.error.value_or(show(split_nul(output))));
  }
  {
    std::string difference;
    std::size_t lines = 0;
    for (const auto& line_args : in_command_lines(generated)) {
      std::vector<std::string> argv{"adb", "echo"};
      argv.insert(argv.end(), line_args.begin(), line_args.end());
      std::string output;
      platform::CommandResult result = run(argv, output);
      ++lines;
      if (difference.empty())
        difference = result.error ? *result.error : first_difference(line_args, split_nul(output));
    }
    check(difference.empty(),
          "child's argv: " + generated_name + " in " + std::to_string(lines) +
              " command lines, each as itself",
          difference);
  }

  // Exit status and both streams of output.
  {
    fs::path package = scratch / L"失败.apk";
    std::FILE* f = _wfopen(package.c_str(), L"wb");
    std::fputs("fail", f);
    std::fclose(f);
    std::string output;
    platform::CommandResult result = run({"adb", "install", to_utf8(package.wstring())}, output);
    check(!result.error && result.exit_status == 1 && output == "adb: failed to install\r\n",
          "exit status and standard error", printable(output));
  }

  // A server left behind by adb holds the pipe: the run still ends with adb.
  {
    fs::path pid_file = scratch / L"daemon.pid";
    std::string output;
    platform::CommandResult result = run({"adb", "daemon", to_utf8(pid_file.wstring())}, output);
    DWORD pid = 0;
    std::ifstream(pid_file) >> pid;
    HANDLE daemon = pid ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid) : nullptr;
    bool still_running = daemon && WaitForSingleObject(daemon, 0) == WAIT_TIMEOUT;
    if (daemon) {
      TerminateProcess(daemon, 0);
      CloseHandle(daemon);
    }
    check(!result.error && result.exit_status == 0 && output.starts_with("started") && still_running,
          "returns when adb ends though the server it left holds the pipe",
          result.error.value_or(printable(output)) + (still_running ? "" : " (server gone)"));
  }

  const std::string not_found = platform::win32::error_message(ERROR_FILE_NOT_FOUND);
  check(!not_found.empty() && not_found.find_first_of("\r\n") == std::string::npos &&
            not_found.back() != ' ',
        "system message without its line end", not_found);
  // Missing from PATH: the system's message, not a crash or an empty text.
  {
    set_path(system_path);
    std::string output;
    platform::CommandResult result = run({"adb", "install", "x.apk"}, output);
    check(result.error == not_found, "missing program", result.error.value_or("(ran)"));
  }
  // An adb.exe that is no program: the system's message names it, no "%1"
  // left in it.
  {
    const fs::path corrupt = scratch / L"损坏 bin";
    fs::create_directories(corrupt);
    std::FILE* f = _wfopen((corrupt / L"adb.exe").c_str(), L"wb");
    std::fputs("not a program\r\n", f);
    std::fclose(f);
    set_path(corrupt.wstring() + L";" + system_path);
    std::string output;
    platform::CommandResult result = run({"adb", "install", "x.apk"}, output);
    const std::string path = to_utf8((corrupt / L"adb.exe").wstring());
    check(result.error && result.error->find("%1") == std::string::npos &&
              result.error->find(path) != std::string::npos,
          "corrupt adb.exe: the message names it", result.error.value_or("(ran)"));
    check(result.error == platform::win32::error_message(ERROR_BAD_EXE_FORMAT,
                                                         (corrupt / L"adb.exe").wstring()),
          "corrupt adb.exe: the system's own words", result.error.value_or("(ran)"));
    const std::string bare = platform::win32::error_message(ERROR_BAD_EXE_FORMAT);
    check(bare.find("%1") != std::string::npos, "with nothing to fill in, %1 stays", bare);
    set_path(system_path);
  }
  // In the current folder only: not run (a dropped folder may hold one), also
  // when PATH holds "." or an empty entry.
  {
    SetCurrentDirectoryW(bin.c_str());
    for (const std::wstring& path : {system_path, L".;" + system_path, L";" + system_path}) {
      set_path(path);
      std::string output;
      platform::CommandResult result = run({"adb", "echo", "x"}, output);
      check(result.error == not_found && output.empty(),
            "adb.exe in the current folder only, PATH=" + to_utf8(path.substr(0, 2)) + "...",
            result.error.value_or("ran: " + output));
    }
    SetCurrentDirectoryW(scratch.parent_path().c_str());
  }
  fs::remove_all(scratch);
  return checks::checks_done();
}
