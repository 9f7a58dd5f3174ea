// The checks of the Windows test programs: each prints "ok   NAME" or
// "FAIL NAME: DETAIL"; checks_done() prints the closing "N passed, N failed"
// that scripts/windows/test.sh counts, and gives the exit status.
#pragma once

#include <cstdio>
#include <string>

namespace checks {

inline int passed = 0, failed = 0;

inline void check(bool ok, const std::string& name, const std::string& detail = "") {
  (ok ? passed : failed)++;
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
}

inline int checks_done() {
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace checks
