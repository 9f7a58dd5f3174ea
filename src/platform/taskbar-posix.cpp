// The taskbar on Linux desktops. Progress goes to the dock or task manager
// (KDE Plasma, Ubuntu's dock, Dash to Dock, Plank) as the launcher entry's
// D-Bus signal that they all read; attention is the urgency hint of the
// window's WM_HINTS, which window managers show as
// _NET_WM_STATE_DEMANDS_ATTENTION.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dbus/dbus.h>
#include <sys/stat.h>
#include <tk.h>

#include <cstdlib>
#include <optional>

#include "platform/taskbar.h"
#include "tcl/interp.h"

namespace platform {

namespace {

constexpr const char* focused_command = "::apk::window_focused";
// The desktop entry the dock knows the program by.
constexpr const char* application_uri = "application://install_apks.desktop";
constexpr const char* entry_path = "/com/canonical/unity/launcherentry/install_apks";
constexpr const char* entry_interface = "com.canonical.Unity.LauncherEntry";

struct ConnectionCloser {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct DBusFreer {
  void operator()(char* text) const { dbus_free(text); }
};

struct XFreer {
  void operator()(XWMHints* hints) const { XFree(hints); }
};

// Frees what a failed call left in it.
class BusError {
 public:
  BusError() { dbus_error_init(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { dbus_error_free(&error_); }
  DBusError* get() { return &error_; }

 private:
  DBusError error_;
};

// The session bus's address, or none. libdbus would start a bus of its own
// (dbus-launch) where the session has none; then the program simply shows no
// progress.
std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  std::string socket = std::string(runtime) + "/bus";
  struct stat status {};
  if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
  std::unique_ptr<char, DBusFreer> escaped(dbus_address_escape_value(socket.c_str()));
  if (!escaped) return std::nullopt;
  return "unix:path=" + std::string(escaped.get());
}

Connection connect_session_bus() {
  std::optional<std::string> address = session_bus_address();
  if (!address) return nullptr;
  BusError error;
  // A private connection: nothing else in the process shares it, and losing
  // the bus does not end the program as a shared one would.
  Connection connection(dbus_connection_open_private(address->c_str(), error.get()));
  if (!connection || !dbus_bus_register(connection.get(), error.get())) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  return connection;
}

// One key and its value in the signal's a{sv}.
bool append_property(DBusMessageIter* dict, const char* key, int type, const char* signature,
                     const void* value) {
  DBusMessageIter entry, variant;
  return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
         dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
         dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
         dbus_message_iter_append_basic(&variant, type, value) &&
         dbus_message_iter_close_container(&entry, &variant) &&
         dbus_message_iter_close_container(dict, &entry);
}

class LinuxTaskbar final : public Taskbar {
 public:
  LinuxTaskbar(tcl::Interp& interp, const std::string& window) : interp_(interp), window_(window) {
    interp.create_command(focused_command, [this](tcl::Interp::Args) {
      if (urgent_) set_urgency(false);
      return tcl::Obj();
    });
    interp.call({"bind", window, "<FocusIn>", tcl::Obj::list({focused_command})});
  }

  void show_progress(int percent, bool) override {
    // The bus is looked for again by each batch: the session may have got
    // one since.
    if (!shown_ && !bus_) bus_ = connect_session_bus();
    shown_ = true;
    send_update(percent / 100.0, true);
  }

  void hide_progress() override {
    shown_ = false;
    send_update(std::nullopt, false);
  }

  void request_attention() override {
    try {
      // Empty unless a window of the program has the focus.
      if (!interp_.call({"focus"}).str().empty()) return;
    } catch (const tcl::Error&) {
      return;
    }
    set_urgency(true);
  }

 private:
  void send_update(std::optional<double> progress, bool visible) {
    if (!bus_) return;
    if (!dbus_connection_get_is_connected(bus_.get())) {
      bus_.reset();
      return;
    }
    Message message(dbus_message_new_signal(entry_path, entry_interface, "Update"));
    if (!message) return;
    DBusMessageIter arguments, dict;
    dbus_message_iter_init_append(message.get(), &arguments);
    const char* uri = application_uri;
    dbus_bool_t bar_visible = visible ? TRUE : FALSE;
    if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &uri) ||
        !dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &dict))
      return;
    bool built = (!progress || append_property(&dict, "progress", DBUS_TYPE_DOUBLE,
                                               DBUS_TYPE_DOUBLE_AS_STRING, &*progress)) &&
                 append_property(&dict, "progress-visible", DBUS_TYPE_BOOLEAN,
                                 DBUS_TYPE_BOOLEAN_AS_STRING, &bar_visible);
    if (!dbus_message_iter_close_container(&arguments, &dict) || !built) return;
    dbus_connection_send(bus_.get(), message.get(), nullptr);
    dbus_connection_flush(bus_.get());
    // Nothing is read from the bus: what it sent (its welcome) is let go.
    while (DBusMessage* incoming = dbus_connection_pop_message(bus_.get()))
      dbus_message_unref(incoming);
  }

  // The hint goes on Tk's wrapper, the window that the window manager
  // manages: the parent of the toplevel's own.
  void set_urgency(bool urgent) {
    Tk_Window tk_window = Tk_NameToWindow(interp_.get(), window_.c_str(), Tk_MainWindow(interp_.get()));
    if (!tk_window || !Tk_WindowId(tk_window)) return;
    Display* display = Tk_Display(tk_window);
    Window root = None, wrapper = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, Tk_WindowId(tk_window), &root, &wrapper, &children, &count)) return;
    if (children) XFree(children);
    std::unique_ptr<XWMHints, XFreer> hints(XGetWMHints(display, wrapper));
    XWMHints none{};
    XWMHints* changed = hints ? hints.get() : &none;
    if (urgent)
      changed->flags |= XUrgencyHint;
    else
      changed->flags &= ~XUrgencyHint;
    XSetWMHints(display, wrapper, changed);
    XFlush(display);
    urgent_ = urgent;
  }

  tcl::Interp& interp_;
  std::string window_;
  Connection bus_;
  bool shown_ = false;
  bool urgent_ = false;
};

}  // namespace

std::unique_ptr<Taskbar> make_taskbar(tcl::Interp& interp, const std::string& window) {
  return std::make_unique<LinuxTaskbar>(interp, window);
}

}  // namespace platform
