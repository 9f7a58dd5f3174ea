// Hands calls from other threads to the thread that runs the Tcl event loop,
// the way CPython's _tkinter does: the caller queues a Tcl event, alerts the
// UI thread and waits on a condition until the call has been carried out.
#pragma once

#include <tcl.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace tcl {

class UiThread : public std::enable_shared_from_this<UiThread> {
 public:
  // Must be created on the thread that runs the event loop.
  static std::shared_ptr<UiThread> create();

  // Use create().
  UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool on_ui_thread() const;

  // Runs `fn` on the UI thread and returns once it has run there; on the UI
  // thread itself it simply runs it. What `fn` throws is thrown again to the
  // caller, on its own thread. Returns false, without running `fn`, once the
  // UI is closed: a caller that is waiting when that happens is woken and
  // gets false as well.
  bool call(const std::function<void()>& fn);

  // Called on the UI thread when its event loop has ended.
  void close();

  // How many calls are queued and not yet taken up by the UI thread.
  std::size_t pending();

 private:
  struct Request {
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;  // what fn threw
  };
  struct Event {
    Tcl_Event header;  // must come first: Tcl sees only this
    // An event may outlive its UiThread: it is handled whenever the loop
    // next runs, and one event serves every request pending by then.
    std::weak_ptr<UiThread> owner;
  };

  static int handle_event(Tcl_Event* event, int flags);
  void run_pending();

  Tcl_ThreadId thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Request*> pending_;
  bool closed_ = false;
};

}  // namespace tcl
