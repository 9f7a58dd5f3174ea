#include "readers/hdrop_list.h"

#include <cstdint>

#include "util/utf8.h"

namespace readers {

namespace {

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t k) {
    return std::uint32_t(static_cast<unsigned char>(bytes[at + k]));
  };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// Splits NUL-terminated names up to the first empty one, or up to the last
// complete one when the block ends first.
template <class Char, class Convert>
std::vector<std::string> split_names(std::basic_string_view<Char> list, Convert convert) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(Char(0), start);
    if (end == list.npos || end == start) break;
    paths.push_back(convert(list.substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

}  // namespace

std::vector<std::string> read_hdrop_list(std::string_view block,
                                         const AnsiNameDecoder& decode_ansi) {
  if (block.size() < hdrop_header_size) return {};
  std::uint32_t files = le32(block, hdrop_files_offset);
  if (files > block.size()) return {};
  std::string_view names = block.substr(files);
  if (le32(block, hdrop_wide_offset) != 0) {
    // Units put together from their bytes: nothing promises that the names
    // start on an even address, and they are little-endian wherever this runs.
    std::u16string list(names.size() / 2, u'\0');
    for (std::size_t i = 0; i < list.size(); ++i)
      list[i] = static_cast<char16_t>(static_cast<unsigned char>(names[2 * i]) |
                                      static_cast<unsigned char>(names[2 * i + 1]) << 8);
    return split_names(std::u16string_view(list),
                       [](std::u16string_view name) { return util::wtf8_from_utf16(name); });
  }
  return split_names(names, decode_ansi);
}

}  // namespace readers
