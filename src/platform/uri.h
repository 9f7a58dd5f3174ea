#pragma once

#include <string>
#include <string_view>

namespace platform {

// Undoes the %XX escapes of a URI into bytes; text that is not a valid
// escape stays as it is. File managers escape UTF-8 bytes this way.
std::string percent_decode(std::string_view text);

}  // namespace platform
