#include "tcl/ui_thread.h"

#include <new>

namespace tcl {

UiThread::UiThread() : thread_(Tcl_GetCurrentThread()) {}

std::shared_ptr<UiThread> UiThread::create() {
  // Tcl creates a thread's event queue lock on first use, checking for it
  // without a lock. Queue a first (empty) event from this thread itself, so
  // that the lock exists before any worker queues to it.
  auto* event = static_cast<Tcl_Event*>(static_cast<void*>(Tcl_Alloc(sizeof(Tcl_Event))));
  event->proc = [](Tcl_Event*, int) { return 1; };
  event->nextPtr = nullptr;
  Tcl_ThreadQueueEvent(Tcl_GetCurrentThread(), event, TCL_QUEUE_TAIL);
  return std::make_shared<UiThread>();
}

bool UiThread::on_ui_thread() const { return Tcl_GetCurrentThread() == thread_; }

bool UiThread::call(const std::function<void()>& fn) {
  if (on_ui_thread()) {
    if (closed_) return false;
    fn();
    return true;
  }
  Request request{&fn, false, nullptr};
  std::unique_lock lock(mutex_);
  if (closed_) return false;
  pending_.push_back(&request);
  // Tcl frees the event's memory once it has been handled; handle_event ends
  // its life. Queued under the lock, so that close() cannot slip in between
  // the check and the queueing.
  auto* event = new (Tcl_Alloc(sizeof(Event))) Event{{&UiThread::handle_event, nullptr}, weak_from_this()};
  Tcl_ThreadQueueEvent(thread_, &event->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(thread_);
  done_.wait(lock, [&] { return request.done || closed_; });
  if (!request.done) {
    // Closed before our turn came: take the request back, it points into
    // this frame.
    std::erase(pending_, &request);
    return false;
  }
  lock.unlock();
  if (request.error) std::rethrow_exception(request.error);
  return true;
}

int UiThread::handle_event(Tcl_Event* header, int /*flags*/) {
  auto* event = reinterpret_cast<Event*>(header);
  if (std::shared_ptr<UiThread> owner = event->owner.lock()) owner->run_pending();
  event->~Event();
  return 1;
}

void UiThread::run_pending() {
  for (;;) {
    Request* request;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || pending_.empty()) return;
      request = pending_.front();
      pending_.pop_front();
    }
    // A failed call goes back to its caller, which waits for it and must
    // not take it for done.
    std::exception_ptr error;
    try {
      (*request->fn)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      request->error = std::move(error);
      request->done = true;
    }
    done_.notify_all();
  }
}

std::size_t UiThread::pending() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void UiThread::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  done_.notify_all();
}

}  // namespace tcl

