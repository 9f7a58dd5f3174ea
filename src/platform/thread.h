// Threads whose work may wait for the rest of the program's.
#pragma once

namespace platform {

// The calling thread gives way to the program's other threads when the
// processors are busy (Linux: a higher nice value for this thread alone).
void lower_thread_priority();

}  // namespace platform
