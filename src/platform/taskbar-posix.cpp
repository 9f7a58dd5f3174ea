// The taskbar on Linux desktops. Progress goes to the dock or task manager
// (KDE Plasma, Ubuntu's dock, Dash to Dock, Plank) as the launcher entry's
// D-Bus signal that they all read; attention is the urgency hint of the
// window's WM_HINTS, which window managers show as
// _NET_WM_STATE_DEMANDS_ATTENTION.
//
// A session bus that does not answer (its daemon stopped, swapped out or
// wedged) blocks libdbus for good: its authentication and its flush have no
// time-out. So the bus is talked to from a thread of its own that keeps only
// the latest state to show; the UI thread hands it over and goes on. libdbus
// is loaded when a batch first needs it (as SDL does): linked, it would bring
// libsystemd and its libraries into every start, for a feature used only
// during a batch. Its header gives the types; nothing of it is linked.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <tk.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/taskbar.h"
#include "tcl/interp.h"

namespace platform {

namespace {

constexpr const char* focused_command = "::apk::window_focused";
// The desktop entry the dock knows the program by.
constexpr const char* application_uri = "application://install_apks.desktop";
constexpr const char* entry_path = "/com/canonical/unity/launcherentry/install_apks";
constexpr const char* entry_interface = "com.canonical.Unity.LauncherEntry";

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

// The calls of libdbus-1 that the launcher entry needs, found in the library
// loaded at run time.
struct DBus {
#define APK_DBUS_CALL(name) decltype(&::dbus_##name) name = nullptr;
  // clang-format off
#define APK_DBUS_CALLS(X)                                                                      \
  X(error_init) X(error_free) X(address_escape_value) X(free) X(connection_open_private)      \
  X(bus_register) X(connection_set_exit_on_disconnect) X(connection_close)                    \
  X(connection_unref) X(connection_get_is_connected) X(connection_send) X(connection_flush)   \
  X(connection_pop_message) X(message_new_signal) X(message_unref)                            \
  X(message_iter_init_append) X(message_iter_append_basic) X(message_iter_open_container)     \
  X(message_iter_close_container)
  // clang-format on
  APK_DBUS_CALLS(APK_DBUS_CALL)
#undef APK_DBUS_CALL

  // None when the library or one of its calls is missing: then no progress
  // is shown, and nothing else changes.
  static std::unique_ptr<DBus> load() {
    std::unique_ptr<void, LibraryCloser> library(dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL));
    if (!library) return nullptr;
    auto dbus = std::make_unique<DBus>();
    bool found = true;
#define APK_DBUS_CALL(name)                                                                 \
  dbus->name = reinterpret_cast<decltype(dbus->name)>(dlsym(library.get(), "dbus_" #name)); \
  found = found && dbus->name;
    APK_DBUS_CALLS(APK_DBUS_CALL)
#undef APK_DBUS_CALL
    if (!found) return nullptr;
    dbus->library_ = std::move(library);
    return dbus;
  }

 private:
  std::unique_ptr<void, LibraryCloser> library_;
};
#undef APK_DBUS_CALLS

// What the dock is to show: the bar at `progress` (0 to 1), or no bar.
struct EntryState {
  std::optional<double> progress;
  // A batch's first state: the bus is looked for again then, since the
  // session may have got one.
  bool batch_start = false;
};

// The one thread that talks to the session bus, started by the first batch.
// It blocks where the bus does; the UI thread only ever waits for its short
// hand-over under `mutex_`. Nothing waits for it at exit, and it holds no
// resource that the process's end would not release.
class BusThread {
 public:
  BusThread(std::string address, std::string runtime)
      : address_(std::move(address)), runtime_(std::move(runtime)) {}

  static std::shared_ptr<BusThread> instance() {
    // Read here on the UI thread, which alone may change the environment.
    static std::shared_ptr<BusThread> thread =
        start(env("DBUS_SESSION_BUS_ADDRESS"), env("XDG_RUNTIME_DIR"));
    return thread;
  }

  // Replaces whatever state has not been sent yet.
  void show(const EntryState& state) {
    {
      std::lock_guard lock(mutex_);
      bool start = state.batch_start || (latest_ && latest_->batch_start);
      latest_ = state;
      latest_->batch_start = start;
    }
    wake_.notify_one();
  }

 private:
  struct ConnectionCloser {
    const DBus* dbus;
    void operator()(DBusConnection* connection) const {
      dbus->connection_close(connection);
      dbus->connection_unref(connection);
    }
  };
  using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

  struct MessageUnref {
    const DBus* dbus;
    void operator()(DBusMessage* message) const { dbus->message_unref(message); }
  };
  using Message = std::unique_ptr<DBusMessage, MessageUnref>;

  // Frees what a failed call left in it.
  class BusError {
   public:
    explicit BusError(const DBus& dbus) : dbus_(dbus) { dbus_.error_init(&error_); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { dbus_.error_free(&error_); }
    DBusError* get() { return &error_; }

   private:
    const DBus& dbus_;
    DBusError error_;
  };

  static std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }

  static std::shared_ptr<BusThread> start(std::string address, std::string runtime) {
    auto self = std::make_shared<BusThread>(std::move(address), std::move(runtime));
    std::thread([self] { self->run(); }).detach();
    return self;
  }

  void run() {
    for (;;) {
      EntryState state;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return latest_.has_value(); });
        state = *latest_;
        latest_.reset();
      }
      if (!loaded_) {
        loaded_ = true;
        dbus_ = DBus::load();
      }
      if (!dbus_) continue;
      if (!bus_ && state.batch_start) bus_ = connect();
      if (bus_ && !send(state.progress)) bus_.reset();
    }
  }

  // The session bus's address, or none. libdbus would start a bus of its own
  // (dbus-launch) where the session has none; then the program simply shows
  // no progress.
  std::optional<std::string> session_bus_address() const {
    if (!address_.empty()) return address_;
    if (runtime_.empty()) return std::nullopt;
    std::string socket = runtime_ + "/bus";
    struct stat status {};
    if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    char* escaped = dbus_->address_escape_value(socket.c_str());
    if (!escaped) return std::nullopt;
    std::string address = "unix:path=" + std::string(escaped);
    dbus_->free(escaped);
    return address;
  }

  Connection connect() {
    std::optional<std::string> address = session_bus_address();
    if (!address) return Connection(nullptr, {dbus_.get()});
    BusError error(*dbus_);
    // A private connection: nothing else in the process shares it, and
    // losing the bus does not end the program as a shared one would.
    Connection connection(dbus_->connection_open_private(address->c_str(), error.get()),
                          {dbus_.get()});
    if (!connection || !dbus_->bus_register(connection.get(), error.get()))
      return Connection(nullptr, {dbus_.get()});
    dbus_->connection_set_exit_on_disconnect(connection.get(), FALSE);
    return connection;
  }

  // One key and its value in the signal's a{sv}.
  bool append_property(DBusMessageIter* dict, const char* key, int type, const char* signature,
                       const void* value) {
    DBusMessageIter entry, variant;
    return dbus_->message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_->message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_->message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
           dbus_->message_iter_append_basic(&variant, type, value) &&
           dbus_->message_iter_close_container(&entry, &variant) &&
           dbus_->message_iter_close_container(dict, &entry);
  }

  // False once the connection is lost.
  bool send(std::optional<double> progress) {
    if (!dbus_->connection_get_is_connected(bus_.get())) return false;
    Message message(dbus_->message_new_signal(entry_path, entry_interface, "Update"),
                    {dbus_.get()});
    if (!message) return true;
    DBusMessageIter arguments, dict;
    dbus_->message_iter_init_append(message.get(), &arguments);
    const char* uri = application_uri;
    dbus_bool_t bar_visible = progress ? TRUE : FALSE;
    if (!dbus_->message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &uri) ||
        !dbus_->message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &dict))
      return true;
    bool built = (!progress || append_property(&dict, "progress", DBUS_TYPE_DOUBLE,
                                               DBUS_TYPE_DOUBLE_AS_STRING, &*progress)) &&
                 append_property(&dict, "progress-visible", DBUS_TYPE_BOOLEAN,
                                 DBUS_TYPE_BOOLEAN_AS_STRING, &bar_visible);
    if (!dbus_->message_iter_close_container(&arguments, &dict) || !built) return true;
    dbus_->connection_send(bus_.get(), message.get(), nullptr);
    dbus_->connection_flush(bus_.get());
    // Nothing is read from the bus: what it sent (its welcome) is let go.
    while (DBusMessage* incoming = dbus_->connection_pop_message(bus_.get()))
      dbus_->message_unref(incoming);
    return true;
  }

  const std::string address_, runtime_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<EntryState> latest_;  // not sent yet
  // The bus thread's own.
  bool loaded_ = false;
  std::unique_ptr<DBus> dbus_;
  Connection bus_{nullptr, {nullptr}};
};

struct XFreer {
  void operator()(XWMHints* hints) const { XFree(hints); }
};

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
    if (!bus_) bus_ = BusThread::instance();
    bus_->show({percent / 100.0, !shown_});
    shown_ = true;
  }

  void hide_progress() override {
    shown_ = false;
    if (bus_) bus_->show({std::nullopt, false});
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
  // The hint goes on Tk's wrapper, the window that the window manager
  // manages: the parent of the toplevel's own.
  void set_urgency(bool urgent) {
    Tk_Window tk_window =
        Tk_NameToWindow(interp_.get(), window_.c_str(), Tk_MainWindow(interp_.get()));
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
  std::shared_ptr<BusThread> bus_;  // from the first batch on
  bool shown_ = false;
  bool urgent_ = false;
};

}  // namespace

std::unique_ptr<Taskbar> make_taskbar(tcl::Interp& interp, const std::string& window) {
  return std::make_unique<LinuxTaskbar>(interp, window);
}

}  // namespace platform
