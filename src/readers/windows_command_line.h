// Building a Windows command line from an argument vector. Windows passes a
// child one string; the Microsoft C runtime (and CommandLineToArgvW) splits it
// again by its own quoting rules, which this quoting follows, so that every
// argument arrives as exactly one. Plain C++, so that it is tested everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace readers {

// One argument, quoted only when it must be.
std::wstring quote_windows_argument(std::wstring_view argument);

// The arguments quoted and joined with single spaces. The first is the program
// name, which the runtime splits by simpler rules: it may not hold a quote.
std::wstring windows_command_line(const std::vector<std::wstring>& argv);

}  // namespace readers
