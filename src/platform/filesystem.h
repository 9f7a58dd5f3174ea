// The file-system queries of a batch. Paths are the program's strings: UTF-8,
// or on Linux any bytes a name holds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// How many of the folder's entries are regular files (links followed) whose
// names `keep` accepts; none when it cannot be listed. The listing itself
// gives most entries' type (d_type; the attributes FindFirstFileExW returns),
// so only the entries it leaves open (links, file systems that do not say)
// are looked up one by one: cheap on a slow share or a phone's folder.
std::optional<int> count_files(const std::string& dir,
                               const std::function<bool(std::string_view)>& keep);

// Whether `path` names a place without reference to a current folder; a
// dropped item that does not is no file the user could have meant.
bool is_absolute_path(const std::string& path);

// `dir` and `name` with one separator between them: none is added when `dir`
// already ends in one.
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace platform
