// ISocketHandler: what a socket may ask of the select loop that watches it. Owned by
// the channel together with its socket. Set and the SetCheck... flags may be called
// from any thread (they wake a loop that is waiting); the rest only on the loop's
// thread.
#pragma once

#include <cstddef>
#include <sys/time.h>

namespace Kestwin {

class KWSocket;

class ISocketHandler {
public:
    virtual ~ISocketHandler() = default;
    virtual void Add(KWSocket* socket) = 0;
    virtual void Remove(KWSocket* socket) = 0;
    virtual int SelectRaw(timeval* timeout) = 0;
    virtual void Set(KWSocket* socket, bool read, bool write) = 0;
    virtual int Select(long seconds, long microseconds) = 0;
    virtual bool Valid(KWSocket* socket) const = 0;
    virtual size_t Count() const = 0;
    virtual size_t MaxSockets() const { return 1024; }
    virtual void SetCheckConnects(bool on) = 0;
    virtual void SetCheckTimeouts(bool on) = 0;
    virtual void SetCheckCloses(bool on) = 0;
};

}  // namespace Kestwin
