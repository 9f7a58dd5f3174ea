// On Linux a thread has a nice value of its own: setpriority on its id
// changes it alone.
#include <sys/resource.h>
#include <unistd.h>

#include "platform/thread.h"

namespace platform {

void lower_thread_priority() {
  const id_t thread = static_cast<id_t>(gettid());
  setpriority(PRIO_PROCESS, thread, getpriority(PRIO_PROCESS, thread) + 10);
}

}  // namespace platform
