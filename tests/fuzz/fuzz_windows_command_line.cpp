// libFuzzer target: the Windows command-line quoting
// (readers/windows_command_line.h). The input is UTF-16LE units, arguments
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

#include "c_runtime_split.h"
#include "readers/windows_command_line.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_windows_command_line: %s\n", what);
  std::abort();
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
    if (!must && readers::quote_windows_argument(arg) != arg) fail("quoted without need");
  }
  std::wstring line = readers::windows_command_line(argv);
  if (line.find(L'\0') != std::wstring::npos) fail("a NUL in the command line");
  if (apk_test::split_like_the_c_runtime(line) != argv) fail("an argument that does not come back as itself");
  return 0;
}
