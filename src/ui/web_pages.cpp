#include "ui/web_pages.h"

namespace ui {

std::string host_of(std::string_view url) {
  if (std::size_t scheme = url.find("://"); scheme != std::string_view::npos)
    url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find_first_of("/?#")));
}

}  // namespace ui
