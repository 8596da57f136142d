#pragma once

// The three named pipes the receiver program shares with us: audio, metadata and remote control.
namespace ReceiverFifos {

// Removes any old pipes, then creates all three, readable and writable by the user alone: what crosses
// them is the user's music and the sender's remote control. Throws ReceiverError (fifoCreateFailed).
void prepare();

// Never fails; a missing pipe is normal.
void remove();

}  // namespace ReceiverFifos
