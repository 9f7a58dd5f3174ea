#include "batch/texts.h"

#include "util/utf8.h"

namespace batch {

namespace {

// A name that is not UTF-8 is shown with U+FFFD for each byte that is not;
// the file itself is always reached by its exact bytes.
std::string shown(std::string_view value) { return util::readable_utf8(value); }

std::string numbered(int index, std::string_view text, std::string_view value,
                     std::string_view tail = "\n") {
  std::string line = std::to_string(index);
  line += text;
  line += shown(value);
  line += tail;
  return line;
}

}  // namespace

std::string start_line(int index, std::string_view path) {
  return numbered(index, ". 正在安装：", path, "...\n");
}

std::string success_line(int index, std::string_view path) {
  return numbered(index, ". 安装成功：", path);
}

std::string failure_line(int index, std::string_view path) {
  return numbered(index, ". 安装失败：", path);
}

std::string error_line(int index, std::string_view error) {
  return numbered(index, ". 运行命令时出错：", error);
}

std::string ignore_line(std::string_view path) { return "忽略非APK文件：" + shown(path) + "\n"; }

std::string unreadable_folder_line(std::string_view path, std::string_view error) {
  return "无法读取文件夹：" + shown(path) + "（" + shown(error) + "）\n";
}

std::string damaged_drop_line() {
  return "拖入的文件列表在传递中损坏，未安装任何文件。请重新拖入（文件较多时请分几次拖入）。\n";
}

std::string summary_line(int successes, int failures) {
  return "\n安装完成。成功：" + std::to_string(successes) + "，失败：" + std::to_string(failures) +
         "\n";
}

}  // namespace batch
