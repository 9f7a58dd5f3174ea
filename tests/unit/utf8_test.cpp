// How a name that is not UTF-8 is shown.
#include <gtest/gtest.h>

#include "util/utf8.h"

namespace {

TEST(ReadableUtf8, EachByteThatIsNotUtf8BecomesAReplacementCharacter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"中文 😀.apk", "中文 😀.apk"},
      {"\xCE\xA2\xD0\xC5.apk", "\xCE\xA2\uFFFD\uFFFD.apk"},
      {"\xFF", "\uFFFD"},
      {"\xE4\xB8", "\uFFFD\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xC0\x80", "\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(util::readable_utf8(c.in), c.out) << c.in;
}

TEST(Wtf8FromUtf16, EveryUnitSurvivesAsWtf8) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"中文 name.apk", "中文 name.apk"},
      {u"\xD83D\xDE00 \xDBFF\xDFFF", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      // unpaired surrogates: alone, at either end, a pair the wrong way round
      {u"a\xD800" u"b", "a\xED\xA0\x80" "b"},
      {u"\xDC00x", "\xED\xB0\x80x"},
      {u"x\xDBFF", "x\xED\xAF\xBF"},
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
      {u"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(util::wtf8_from_utf16(c.in), c.out) << c.out;
}

}  // namespace
