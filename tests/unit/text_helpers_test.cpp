#include <gtest/gtest.h>

#include "platform/uri.h"
#include "tcl/interp.h"
#include "ui/web_pages.h"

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
  EXPECT_EQ(ui::host_of("https://yanzhou.example"), "yanzhou.example");
  EXPECT_EQ(ui::host_of("https://yanzhou.example/"), "yanzhou.example");
  EXPECT_EQ(ui::host_of("https://tools.yanzhou.example/apk_installer"), "tools.yanzhou.example");
  EXPECT_EQ(ui::host_of("https://a.example:8443?x"), "a.example:8443");
  EXPECT_TRUE(ui::update_page_url.starts_with("https://"));
  EXPECT_TRUE(ui::update_page_url.ends_with("/apk_installer"));
  EXPECT_NE(ui::host_of(ui::home_page_url), ui::host_of(ui::update_page_url));
}

TEST(TclObj, TextOutsideTheBmpSurvivesTheRoundTrip) {
  for (const std::string& s : std::vector<std::string>{"中文", "emoji 😀 and 𝄞", "[exec x] {y} $z \\", std::string("a\0b", 3)})
    EXPECT_EQ(tcl::Obj(s).str(), s);
}

}  // namespace
