#include <thread>

#include "platform/browser.h"
#include "platform/subprocess.h"

namespace platform {

void open_url(const std::string& url) {
  // xdg-open may take a while to hand over to the browser; a thread of its own
  // waits for it, so that the UI does not and no zombie is left.
  std::thread([url] {
    make_command_runner()->run({"xdg-open", url}, [](std::string_view) {});
  }).detach();
}

}  // namespace platform
