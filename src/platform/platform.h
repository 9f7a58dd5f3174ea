// What the program needs from the operating system, one file per platform
// behind it: running a command, the file system, the web browser and the
// drop target. Strings are UTF-8 throughout.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tcl {
class Interp;
}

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

// Opens `url` in the desktop's default web browser; returns at once and
// reports nothing.
void open_url(const std::string& url);

// File system.
enum class PathKind { missing, regular_file, directory, other };
// Links are followed.
PathKind path_kind(const std::string& path);

struct Listing {
  std::vector<std::string> names;  // in the order the file system returns them
  std::optional<std::string> error;
};
Listing list_directory(const std::string& dir);

// Whether `path` names a place without reference to a current folder; a
// dropped item that does not is no file the user could have meant.
bool is_absolute_path(const std::string& path);

// `dir` and `name` with one separator between them: none is added when `dir`
// already ends in one.
std::string join_path(const std::string& dir, const std::string& name);

// Makes the windows named in `widgets` (the whole main window) accept drops
// of files; `on_drop` gets the dropped paths in Tcl's list syntax, the way a
// drop event's data arrives. Throws tcl::Error.
void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command);

// Loads what register_drop_target needs; throws tcl::Error when it cannot.
void load_drop_support(tcl::Interp& interp);

}  // namespace platform
