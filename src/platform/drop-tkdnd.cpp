// Drops through the tkdnd extension (X11).
#include "platform/platform.h"
#include "platform/uri.h"
#include "tcl/interp.h"

namespace platform {

void load_drop_support(tcl::Interp& interp) {
  interp.call({"package", "require", "tkdnd"});
  // tkdnd turns each %XX escape of a file URI into one character, which
  // mangles every name that is not ASCII: file managers escape UTF-8 bytes.
  // Its decoder is replaced by one that decodes to bytes and then reads them
  // as UTF-8.
  interp.create_command("::tkdnd::urn_unquote", [](tcl::Interp::Args args) {
    if (args.size() != 2) throw tcl::Error("wrong # args: should be \"urn_unquote url\"");
    return tcl::Obj(percent_decode(tcl::to_utf8(args[1])));
  });
}

void register_drop_target(tcl::Interp& interp, const std::vector<std::string>& widgets,
                          const std::string& on_drop_command) {
  // On X11 tkdnd offers a drop only to the innermost window under the
  // pointer, so every window that covers the main window is registered.
  tcl::Obj script = tcl::Obj::list({on_drop_command, "%D"});
  for (const std::string& widget : widgets) {
    interp.call({"tkdnd::drop_target", "register", widget, "DND_Files"});
    interp.call({"bind", widget, "<<Drop>>", script});
  }
}

}  // namespace platform
