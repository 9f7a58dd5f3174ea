// The maker's two addresses and the host the About window shows.
#include <gtest/gtest.h>

#include "ui/web_pages.h"

namespace {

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

}  // namespace
