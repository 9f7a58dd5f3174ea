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

}  // namespace
