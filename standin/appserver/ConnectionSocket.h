// ConnectionSocket: finds the descriptor of a loopback TCP connection of this
// process by its two ports, so the stand-in can close a connection without
// answering, and tests can check the options of either end (TCP_NODELAY).
// Stateless; any thread.
#pragma once

namespace standin {

class ConnectionSocket {
public:
    // The descriptor whose local port is `localPort` and peer port `peerPort`, or -1.
    static int find(int localPort, int peerPort);
    static bool hasNoDelay(int fd);
    // Shuts the connection down both ways (the descriptor stays with its owner).
    static void shutdownBoth(int fd);
};

}  // namespace standin
