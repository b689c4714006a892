#pragma once
// Listeners on 127.0.0.1 that stand where a database server should be, for connection
// failures a real server does not give on request:
//  - Silent: accepts every connection (the kernel completes it) and never answers;
//  - HangUp: accepts, reads what the client sends first, and closes the connection, as a
//    server process that ends during the logon;
//  - Slow: a server that takes its time to answer a new connection (a loaded machine): each
//    connection is passed on to the real server on another port, after a delay.
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testdb {

class FakeServer {
public:
    enum class Mode { Silent, HangUp, Slow };

    // Slow: connections go on to `targetPort` of 127.0.0.1 after `delayMs`.
    explicit FakeServer(Mode mode, int targetPort = 0, int delayMs = 0)
        : FakeServer(mode, targetPort, delayMs, "127.0.0.1", 0)
    {
    }
    // A listener on `address` (another address of the loopback network, such as 127.0.0.2)
    // and `port`: one host of a list that names the real server's port for every host.
    static FakeServer *SilentAt(const char *address, int port) { return new FakeServer(Mode::Silent, 0, 0, address, port); }
    // The listener stands (bind and listen succeeded).
    bool listening() const { return FListening; }

private:
    FakeServer(Mode mode, int targetPort, int delayMs, const char *address, int port)
        : FMode(mode), FTargetPort(targetPort), FDelayMs(delayMs)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        a.sin_port = htons(uint16_t(port));
        FListening = ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(FListen, 16) == 0;
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        FPort = ntohs(a.sin_port);
        if (mode != Mode::Silent)
            FThread = std::thread([this] { serve(); });
    }

public:
    ~FakeServer()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        for (std::thread &t : FRelays)
            t.join();
        for (int fd : FAccepted)
            ::close(fd);
        ::close(FListen);
    }
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    QString port() const { return QString::number(FPort); }

private:
    void serve()
    {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            if (FMode == Mode::Slow) {
                FRelays.emplace_back([this, fd] { relay(fd); });
                continue;
            }
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 2000) > 0) {
                char buf[512];
                (void)::read(fd, buf, sizeof buf);
            }
            ::close(fd);
        }
    }

    // Waits, then carries the bytes of one connection both ways until either side closes it.
    void relay(int client)
    {
        for (int waited = 0; waited < FDelayMs && !FStop; waited += 10)
            ::usleep(10000);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(FTargetPort));
        if (!FStop && ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buf[8192];
            bool open = true;
            while (open && !FStop) {
                if (::poll(p, 2, 50) <= 0)
                    continue;
                for (int i = 0; i < 2 && open; ++i) {
                    if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                    open = n > 0;
                    for (ssize_t done = 0; open && done < n;) {
                        const ssize_t w = ::write(p[1 - i].fd, buf + done, size_t(n - done));
                        open = w > 0;
                        done += open ? w : 0;
                    }
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    Mode FMode;
    int FTargetPort = 0;
    int FDelayMs = 0;
    std::vector<std::thread> FRelays;
    int FListen = -1;
    int FPort = 0;
    bool FListening = false;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::vector<int> FAccepted;
};

} // namespace testdb
