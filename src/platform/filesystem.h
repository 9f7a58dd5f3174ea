// The file-system queries of a batch. Paths are the program's strings: UTF-8,
// or on Linux any bytes a name holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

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

}  // namespace platform
