// Every line a batch writes into the log.
#pragma once

#include <string>
#include <string_view>

namespace batch {

std::string start_line(int index, std::string_view path);
std::string success_line(int index, std::string_view path);
std::string failure_line(int index, std::string_view path);
std::string error_line(int index, std::string_view error);
std::string ignore_line(std::string_view path);
std::string unreadable_folder_line(std::string_view path, std::string_view error);
std::string summary_line(int successes, int failures);
// A drop refused because its list of files did not arrive whole.
std::string damaged_drop_line();

}  // namespace batch
