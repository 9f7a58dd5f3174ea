// Running a command: one file per platform behind it, subprocess-posix.cpp
// and subprocess-win32.cpp. Strings are UTF-8.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CommandResult {
  // Set when the command could not be run; the system's own message.
  std::optional<std::string> error;
  // The exit status; 128 + the signal's number when a signal ended it.
  int exit_status = 0;
};

// Receives the child's standard output and standard error as they arrive.
using OutputSink = std::function<void(std::string_view)>;

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs argv[0], looked up on the search path, with the arguments as given:
  // no shell, each argument arrives as one. Captures both output streams into
  // `on_output` and returns once the child has ended. No window is shown.
  virtual CommandResult run(const std::vector<std::string>& argv, const OutputSink& on_output) = 0;
};

std::unique_ptr<CommandRunner> make_command_runner();

}  // namespace platform
