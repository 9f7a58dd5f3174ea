// The file system on POSIX systems; Windows has filesystem-win32.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/filesystem.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path to_path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string to_utf8(const fs::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool is_separator(char c) { return c == '/'; }
constexpr char separator = '/';

}  // namespace

PathKind path_kind(const std::string& path) {
  std::error_code ec;
  fs::file_status status = fs::status(to_path(path), ec);
  if (ec) return PathKind::missing;
  switch (status.type()) {
    case fs::file_type::regular: return PathKind::regular_file;
    case fs::file_type::directory: return PathKind::directory;
    case fs::file_type::not_found: return PathKind::missing;
    default: return PathKind::other;
  }
}

Listing list_directory(const std::string& dir) {
  Listing listing;
  std::error_code ec;
  fs::directory_iterator it(to_path(dir), ec), end;
  for (; !ec && it != end; it.increment(ec))
    listing.names.push_back(to_utf8(it->path().filename()));
  if (ec) listing.error = ec.message();
  return listing;
}

std::optional<int> count_files(const std::string& dir,
                               const std::function<bool(std::string_view)>& keep) {
  std::unique_ptr<DIR, DirCloser> stream(opendir(dir.c_str()));
  if (!stream) return std::nullopt;
  int count = 0;
  while (const dirent* entry = readdir(stream.get())) {
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    if (!keep(entry->d_name)) continue;
    if (entry->d_type == DT_REG) {
      ++count;
      continue;
    }
    struct stat status {};
    if (fstatat(dirfd(stream.get()), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode))
      ++count;
  }
  return count;
}

bool is_absolute_path(const std::string& path) { return to_path(path).is_absolute(); }

std::string join_path(const std::string& dir, const std::string& name) {
  if (!dir.empty() && is_separator(dir.back())) return dir + name;
  return dir + separator + name;
}

}  // namespace platform
