// EndProcessEngine: ends the messaging engine a test brought up through a client.
//
// The engine is made once for the process, by the first client's init, with that
// client's cache and documents folders; a later client's init finds it and keeps it
// as it is. A test program whose tests each bring up a client in a home folder of
// their own would so go on with the first test's folders: every later test reads
// back what an earlier one cached there, its navigation answer among them, which
// names a messaging server that stopped with that test (the connect then fails
// with 30002). Ending the engine with the test lets the next client make its own.
//
// Call from the test's thread once the client has logged out and the channel's
// threads have ended (ChannelWaitForThreads), before the test's home goes away.
#pragma once

#include "messaging/engine/CEngine.h"

inline void EndProcessEngine() {
    delete CEngine::Instance();  // its destructor shuts it down
}
