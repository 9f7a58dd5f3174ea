#include <gtest/gtest.h>

#include "platform/uri.h"
#include "tcl/interp.h"
#include "ui/web_pages.h"
#include "util/utf8.h"

namespace {

TEST(PercentDecode, BytesThenUtf8) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"file:///tmp/%E4%B8%AD%E6%96%87%20x.apk", "file:///tmp/中文 x.apk"},
      {"%F0%9F%98%80", "😀"},
      {"%e4%b8%ad", "中"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"%2541", "%41"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::percent_decode(c.in), c.out) << c.in;
}

TEST(WebPages, HostOfAnAddress) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://yanzhou.example", "yanzhou.example"},
      {"https://yanzhou.example/", "yanzhou.example"},
      {"https://tools.yanzhou.example/apk_installer", "tools.yanzhou.example"},
      {"https://a.example:8443?x", "a.example:8443"},
      {"https://a.example#top", "a.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::host_of(c.url), c.host) << c.url;
}

TEST(WebPages, TheTwoAddressesAsBuilt) {
  EXPECT_TRUE(ui::home_page_url.starts_with("https://"));
  EXPECT_TRUE(ui::update_page_url.starts_with("https://"));
  EXPECT_TRUE(ui::update_page_url.ends_with("/apk_installer"));
  EXPECT_NE(ui::host_of(ui::home_page_url), ui::host_of(ui::update_page_url));
}

TEST(TclObj, TextOutsideTheBmpSurvivesTheRoundTrip) {
  for (const std::string& s : std::vector<std::string>{"中文", "emoji 😀 and 𝄞", "[exec x] {y} $z \\", std::string("a\0b", 3)})
    EXPECT_EQ(tcl::Obj(s).str(), s);
}

TEST(TclObj, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  // File names on Linux are bytes; a list of them must come back from Tcl
  // exactly, the way a drop hands its paths over.
  const std::vector<std::string> names = {
      "/tmp/\xCE\xA2\xD0\xC5.apk",      // GBK
      "\xFF\xFE\x80 lone bytes",
      "\xE4\xB8 cut short",
      "\xC0\xAF overlong",
      "\xED\xA0\x80 surrogate",          // WTF-8 of a lone surrogate (Windows names)
      "\xED\xB2\x80 escape look-alike",
      "\xF4\x90\x80\x80 past U+10FFFF",
      "mixed 中\xFF文 😀\x80",
  };
  std::vector<tcl::Obj> items(names.begin(), names.end());
  tcl::Interp interp;
  EXPECT_EQ(tcl::split_list(interp.get(), tcl::Obj::list(items).get()), names);
  // Tcl sees one character per stray byte (GBK's CE A2 happens to be UTF-8)
  EXPECT_EQ(Tcl_GetCharLength(tcl::Obj("\xCE\xA2\xD0\xC5").get()), 3);
  // and its own text of such a value is still valid to it
  EXPECT_EQ(interp.call({"string", "length", tcl::Obj("\xFF.apk")}).str(), "5");
}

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
