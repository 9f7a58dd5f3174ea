// libFuzzer target: the CF_HDROP reader (readers/hdrop_list.h) on any bytes.
// Besides no crash and no hang, it holds the reader to what it promises,
// checked against a model of the block written here: the names are the
// NUL-ended ones at pFiles, in order, none empty, each exact (wide names
// come back unit for unit from their WTF-8; 8-bit ones are what the decoder
// made of exactly those bytes), and the list ends at an empty name or where
// the block leaves no complete name; a block too short for its header, or
// whose names would start past its end, has none.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "readers/hdrop_list.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_dropfiles: %s\n", what);
  std::abort();
}

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k)
    value |= std::uint32_t(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
  return value;
}

// WTF-8 back to UTF-16 units; a sequence that is not WTF-8 (a pair written
// as two surrogates among them) fails the run.
std::u16string units_of(std::string_view text) {
  std::u16string units;
  bool after_lone_high = false;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) fail("a wide name that is not WTF-8");
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) fail("a wide name that is not WTF-8");
      c = c << 6 | (next & 0x3F);
    }
    bool overlong = (length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF));
    if (overlong) fail("a wide name that is not WTF-8");
    if (after_lone_high && c >= 0xDC00 && c <= 0xDFFF) fail("a pair written as two surrogates");
    after_lone_high = c >= 0xD800 && c <= 0xDBFF;
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return units;
}

// The list as the model reads it: the names' units or bytes, joined by the
// NUL that ends each, must be where pFiles points; what follows them is the
// empty name, or no complete name at all.
template <class Char>
void check_list(std::basic_string_view<Char> list,
                const std::vector<std::basic_string<Char>>& names) {
  std::size_t at = 0;
  for (const auto& name : names) {
    if (name.empty()) fail("an empty name");
    if (list.substr(at, name.size()) != name || at + name.size() >= list.size() ||
        list[at + name.size()] != Char(0))
      fail("a name that is not the block's next one");
    at += name.size() + 1;
  }
  bool ends_here = at < list.size() && list[at] == Char(0);
  bool nothing_complete = list.find(Char(0), at) == list.npos;
  if (!ends_here && !nothing_complete) fail("the list stops before its end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view block(reinterpret_cast<const char*>(data), size);
  // 8-bit names as Latin-1, each byte one character; the raw names recorded.
  std::vector<std::string> raw;
  auto decode = [&](std::string_view name) {
    raw.emplace_back(name);
    std::string out;
    for (unsigned char c : name) {
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  };
  std::vector<std::string> paths = readers::read_hdrop_list(block, decode);

  if (size < readers::hdrop_header_size || le32(block, readers::hdrop_files_offset) > size) {
    if (!paths.empty() || !raw.empty()) fail("names read from outside the block");
    return 0;
  }
  std::string_view names = block.substr(le32(block, readers::hdrop_files_offset));
  if (le32(block, readers::hdrop_wide_offset) != 0) {
    if (!raw.empty()) fail("a wide list handed to the 8-bit decoder");
    std::u16string list(names.size() / 2, u'\0');
    for (std::size_t i = 0; i < list.size(); ++i)
      list[i] = static_cast<char16_t>(static_cast<unsigned char>(names[2 * i]) |
                                      static_cast<unsigned char>(names[2 * i + 1]) << 8);
    std::vector<std::u16string> units;
    for (const std::string& path : paths) units.push_back(units_of(path));
    check_list(std::u16string_view(list), units);
  } else {
    const std::vector<std::string> seen = raw;
    if (seen.size() != paths.size()) fail("a path that is not the decoder's");
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (paths[i] != decode(seen[i])) fail("a path that is not the decoder's");
    check_list(names, seen);
  }
  return 0;
}
