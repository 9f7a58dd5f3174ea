// The desktop's default web browser: browser-posix.cpp and browser-win32.cpp.
#pragma once

#include <string>

namespace platform {

// Opens `url` in the default web browser; returns at once and reports
// nothing.
void open_url(const std::string& url);

}  // namespace platform
