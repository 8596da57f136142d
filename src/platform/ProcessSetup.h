#pragma once

namespace platform {

// A write to a pipe whose reader has gone must come back as EPIPE, never end the process.
void ignoreSigpipe();

}  // namespace platform
