// The Microsoft C runtime's split of a command line into its arguments, as
// it is documented ("Parsing C command-line arguments", the rules since
// Visual C++ 2008), written apart from the program's quoting so that the
// quoting can be checked against it on any platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace apk_test {

inline bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The runtime's split. argv[0] is the program's path: quotes start and end
// quoted parts and are dropped, backslashes are literal, a blank outside
// quotes ends it. In each later argument:
//  - blanks outside quotes separate arguments;
//  - 2n backslashes before a quote give n backslashes, and the quote starts
//    or ends a quoted part; 2n+1 give n and a literal quote;
//  - backslashes before anything else are literal;
//  - inside a quoted part, "" gives a literal quote and the part goes on.
inline std::vector<std::wstring> split_like_the_c_runtime(std::wstring_view line) {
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

}  // namespace apk_test
