#include "ui/about_info_window.h"

#include "ui/display_scale.h"
#include "ui/icon.h"
#include "ui/web_pages.h"

namespace ui {

namespace {

std::string next_window_path(const std::string& parent) {
  // Only the UI thread makes windows.
  static int count = 0;
  return (parent == "." ? "" : parent) + ".about" + std::to_string(++count);
}

}  // namespace

void open_about_info_window(tcl::Interp& interp, const std::string& parent,
                            const std::string& open_home_page) {
  const std::string path = next_window_path(parent);
  interp.call({"toplevel", path});
  interp.call({"wm", "title", path, "关于"});
  const double scale = display_scale(interp);
  interp.call({"wm", "geometry", path, scaled_size(300, 200, scale)});
  // The program's icon on this window only: the main window has none of its own.
  std::vector<tcl::Obj> iconphoto{"wm", "iconphoto", path};
  for (tcl::Obj& image : icon_images(interp)) iconphoto.push_back(std::move(image));
  interp.call(iconphoto);
  std::string name = path + ".name", link = path + ".link";
  interp.call({"label", name, "-text", "砚舟apk批量安装器 v" APK_VERSION});
  interp.call({"pack", name, "-side", "top", "-pady", scaled(10, scale)});
  interp.call({"label", link, "-text", "砚舟主站：" + host_of(home_page_url), "-fg", "blue",
               "-cursor", "hand2"});
  interp.call({"pack", link, "-pady", scaled(5, scale)});
  interp.call({"bind", link, "<Button-1>", tcl::Obj::list({open_home_page})});
}

}  // namespace ui
