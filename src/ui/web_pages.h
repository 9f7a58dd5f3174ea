// The maker's web pages. Both addresses are set when the program is built.
#pragma once

#include <string>
#include <string_view>

namespace ui {

inline constexpr std::string_view home_page_url = APK_HOME_PAGE_URL;
inline constexpr std::string_view update_page_url = APK_UPDATE_PAGE_URL;

// The host part of an address: "https://example.org/x" gives "example.org".
std::string host_of(std::string_view url);

}  // namespace ui
