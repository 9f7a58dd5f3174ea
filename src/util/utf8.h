// Strict UTF-8: what counts as a character, and how text that is not UTF-8
// is shown. File names on Linux are bytes and need not be UTF-8 (archives
// from Chinese Windows leave GBK names); inside the program such a name is
// kept as its bytes and only its display is mended.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// The length of the well-formed UTF-8 sequence that starts at `text[at]`, or
// 0 when none does there: no overlong forms, no surrogates, nothing past
// U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The code point of the well-formed sequence of `length` bytes at `text[at]`.
char32_t utf8_code_point(std::string_view text, std::size_t at, std::size_t length);

// Appends `c` (any value below 0x110000, surrogates included) in UTF-8's form.
void append_utf8(std::string& out, char32_t c);

// UTF-16 units as WTF-8: a surrogate pair as its code point, an unpaired
// surrogate in the three-byte form its code point would take, so that any
// Windows name (NTFS takes any units) survives the round trip.
std::string wtf8_from_utf16(std::u16string_view units);

// `text` with every byte that is not part of a well-formed sequence replaced
// by U+FFFD, for showing a name that is not UTF-8.
std::string readable_utf8(std::string_view text);

}  // namespace util
