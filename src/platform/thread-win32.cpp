#include "platform/thread.h"
#include "platform/win32.h"

namespace platform {

void lower_thread_priority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace platform
