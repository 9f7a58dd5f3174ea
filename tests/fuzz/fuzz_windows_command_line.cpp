// libFuzzer target: the Windows command-line quoting
// (platform/windows_command_line.h). The input is UTF-16LE units, arguments
// separated by a NUL unit (a command line cannot hold one), the first a
// program's path. The quoted line is split again by the rules of the
// Microsoft C runtime as they are documented ("Parsing C command-line
// arguments", the rules since Visual C++ 2008), written out here apart from
// the quoting: every argument must come back as itself, and an argument is
// quoted only when it must be.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_command_line.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_windows_command_line: %s\n", what);
  std::abort();
}

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The runtime's split. argv[0] is the program's path: quotes start and end
// quoted parts and are dropped, backslashes are literal, a blank outside
// quotes ends it. In each later argument:
//  - blanks outside quotes separate arguments;
//  - 2n backslashes before a quote give n backslashes, and the quote starts
//    or ends a quoted part; 2n+1 give n and a literal quote;
//  - backslashes before anything else are literal;
//  - inside a quoted part, "" gives a literal quote and the part goes on.
std::vector<std::wstring> split_like_the_c_runtime(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::size_t i = 0;
  std::wstring program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !blank(line[i])); ++i) {
    if (line[i] == L'"')
      quoted = !quoted;
    else
      program.push_back(line[i]);
  }
  args.push_back(program);
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) break;
    std::wstring arg;
    quoted = false;
    while (i < line.size() && (quoted || !blank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t run = 0;
        for (; i < line.size() && line[i] == L'\\'; ++i) ++run;
        bool before_quote = i < line.size() && line[i] == L'"';
        arg.append(before_quote ? run / 2 : run, L'\\');
        if (before_quote && run % 2 == 1) {
          arg.push_back(L'"');
          ++i;
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          arg.push_back(L'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(line[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::wstring> argv(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    wchar_t unit = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    if (unit == 0)
      argv.emplace_back();
    else
      argv.back().push_back(unit);
  }
  // A program's path, as the runner hands it in: a file's full path, which
  // holds no quote and does not end in a backslash.
  for (wchar_t& c : argv[0])
    if (c == L'"') c = L'_';
  if (!argv[0].empty() && argv[0].back() == L'\\') argv[0].push_back(L'x');

  for (std::size_t k = 1; k < argv.size(); ++k) {
    const std::wstring& arg = argv[k];
    bool must = arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring::npos;
    if (!must && platform::quote_windows_argument(arg) != arg) fail("quoted without need");
  }
  std::wstring line = platform::windows_command_line(argv);
  if (line.find(L'\0') != std::wstring::npos) fail("a NUL in the command line");
  if (split_like_the_c_runtime(line) != argv) fail("an argument that does not come back as itself");
  return 0;
}
