// The file system on Windows, through the wide Win32 calls themselves: names
// are taken and given back exactly (see win32::to_utf8), and absolute paths
// reach the system with the \\?\ prefix, so that paths of MAX_PATH (260)
// characters and more work. The paths the program shows and passes on stay
// as they were dropped.
#include "platform/filesystem.h"
#include "platform/win32.h"

namespace platform {

namespace {

using win32::Handle;

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

std::wstring system_path(const std::string& path) {
  return win32::extended_length_path(win32::to_wide(path));
}

// Every entry of `dir` with its attributes, in large fetches and without the
// short names that FindExInfoStandard would look up.
FindHandle find_first(const std::string& dir, WIN32_FIND_DATAW& entry) {
  std::wstring pattern = system_path(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  return FindHandle(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
}

}  // namespace

PathKind path_kind(const std::string& path) {
  std::wstring name = system_path(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link: what it leads to counts. Asking for the attributes alone is not
    // refused by another program's sharing mode.
    Handle file(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return PathKind::missing;
    attributes = info.dwFileAttributes;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::other;
  return PathKind::regular_file;
}

Listing list_directory(const std::string& dir) {
  Listing listing;
  WIN32_FIND_DATAW entry;
  FindHandle find = find_first(dir, entry);
  if (!find) {
    DWORD error = GetLastError();
    // The root of an empty drive has not even "." and "..".
    if (error != ERROR_FILE_NOT_FOUND) listing.error = win32::error_message(error);
    return listing;
  }
  do {
    std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    listing.names.push_back(win32::to_utf8(name));
  } while (FindNextFileW(find.get(), &entry));
  DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) listing.error = win32::error_message(error);
  return listing;
}

std::optional<int> count_files(const std::string& dir,
                               const std::function<bool(std::string_view)>& keep) {
  WIN32_FIND_DATAW entry;
  FindHandle find = find_first(dir, entry);
  if (!find) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    return std::nullopt;
  }
  int count = 0;
  do {
    DWORD attributes = entry.dwFileAttributes;
    // Folders, links to folders among them, are no files.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
    std::string name = win32::to_utf8(entry.cFileName);
    if (!keep(name)) continue;
    // A link to a file: what it leads to counts, looked up as the walk does.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (path_kind(join_path(dir, name)) == PathKind::regular_file) ++count;
      continue;
    }
    ++count;
  } while (FindNextFileW(find.get(), &entry));
  return count;
}

bool is_absolute_path(const std::string& path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  bool drive = path.size() >= 3 &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
               path[1] == ':' && separator(path[2]);
  bool share =
      path.size() >= 3 && separator(path[0]) && separator(path[1]);  // \\server\share, \\?\...
  return drive || share;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
  return dir + '\\' + name;
}

}  // namespace platform
