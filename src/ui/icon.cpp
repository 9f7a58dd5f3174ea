#include "ui/icon.h"

#include <algorithm>
#include <string>

namespace ui {

std::vector<tcl::Obj> icon_images(tcl::Interp& interp) {
  std::vector<tcl::Obj> names;
  for (std::size_t i = 0; i < icon_pngs.size(); ++i)
    names.emplace_back("::apk::icon" + std::to_string(i));
  // Image names live in the interpreter: whether they exist is its to say.
  std::vector<std::string> existing =
      tcl::split_list(interp.get(), interp.call({"image", "names"}).get());
  for (std::size_t i = 0; i < icon_pngs.size(); ++i) {
    if (std::find(existing.begin(), existing.end(), names[i].str()) != existing.end()) continue;
    // The bytes as they are: Tk's PNG reader takes binary data as well as base64.
    const auto png = icon_pngs[i];
    tcl::Obj data(Tcl_NewByteArrayObj(png.data(), static_cast<int>(png.size())));
    interp.call({"image", "create", "photo", names[i], "-format", "png", "-data", data});
  }
  return names;
}

}  // namespace ui
