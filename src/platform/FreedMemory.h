#pragma once

namespace platform {

// Gives the pages of freed heap memory back to the system. The allocator keeps what a large piece of
// work freed (the index read, a scan of thousands of files) resident in its arenas for reuse; a
// long-lived process that did such work once calls this after it.
void releaseFreedMemory();

}  // namespace platform
