#pragma once
// Listeners on 127.0.0.1 that stand where a database server should be, for connection
// failures a real server does not give on request:
//  - Silent: accepts every connection (the kernel completes it) and never answers;
//  - HangUp: accepts, reads what the client sends first, and closes the connection, as a
//    server process that ends during the logon;
//  - Slow: a server that takes its time to answer a new connection (a loaded machine): each
//    connection is passed on to the real server on another port, after a delay;
//  - RefusePassword: a server that asks for the password and refuses it, as a server on
//    which the role's password is another one does (FATAL, SQLSTATE 28P01, in the server's
//    words), after answering a request for SSL or GSS encryption with "no".
#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testdb {

// Accepts the connections of the listening socket `listen` and hands each to `take`, until
// `stop` is set (looked at every 50 ms).
template <class Take>
void AcceptEach(int listen, const std::atomic<bool> &stop, Take take)
{
    while (!stop) {
        pollfd p{listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listen, nullptr, nullptr);
        if (fd >= 0)
            take(fd);
    }
}

// Writes all `n` bytes to `fd`; false when the socket fails.
inline bool SendAll(int fd, const char *data, qsizetype n)
{
    for (qsizetype done = 0; done < n;) {
        const ssize_t w = ::write(fd, data + done, size_t(n - done));
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

// A connection to the real server's `port` on 127.0.0.1 (-1 when it cannot be made).
inline int ConnectToPort(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Carries the bytes of a relayed connection: each piece read from the client (side 0) or the
// server (side 1) goes to `piece(side, bytes, n)`, which passes it on and says whether the
// connection goes on. Ends when either side closes, `piece` says stop, or `stop` is set.
template <class Piece>
void CarryBothWays(int client, int server, const std::atomic<bool> &stop, Piece piece)
{
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buf[16384];
    bool open = true;
    while (open && !stop) {
        if (::poll(p, 2, 50) <= 0)
            continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            open = n > 0 && piece(i, buf, n);
        }
    }
}

class FakeServer {
public:
    enum class Mode { Silent, HangUp, Slow, RefusePassword };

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
        // Room for every attempt of a test that connects many times at once: a silent
        // listener accepts none of them.
        FListening = ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(FListen, SOMAXCONN) == 0;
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
        AcceptEach(FListen, FStop, [this](int fd) {
            if (FMode == Mode::Slow) {
                FRelays.emplace_back([this, fd] { relay(fd); });
                return;
            }
            if (FMode == Mode::RefusePassword) {
                FRelays.emplace_back([this, fd] { refusePassword(fd); });
                return;
            }
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 2000) > 0) {
                char buf[512];
                (void)::read(fd, buf, sizeof buf);
            }
            ::close(fd);
        });
    }

    // `n` bytes of the connection, waiting for them at most 10 s; false when they did not come.
    bool readExactly(int fd, char *to, std::size_t n)
    {
        for (std::size_t done = 0; done < n;) {
            pollfd p{fd, POLLIN, 0};
            if (FStop || ::poll(&p, 1, 10000) <= 0)
                return false;
            const ssize_t got = ::read(fd, to + done, n - done);
            if (got <= 0)
                return false;
            done += std::size_t(got);
        }
        return true;
    }
    // A message of the start-up exchange: its 32-bit length (itself included), then the rest.
    bool readPacket(int fd, QByteArray &body)
    {
        char head[4];
        if (!readExactly(fd, head, 4))
            return false;
        const std::uint32_t length = ntohl(*reinterpret_cast<const std::uint32_t *>(head));
        if (length < 4 || length > 100000)
            return false;
        body.resize(qsizetype(length - 4));
        return readExactly(fd, body.data(), std::size_t(body.size()));
    }
    static void writeAll(int fd, const QByteArray &bytes) { SendAll(fd, bytes.constData(), bytes.size()); }
    static QByteArray int32(std::uint32_t v)
    {
        const std::uint32_t n = htonl(v);
        return QByteArray(reinterpret_cast<const char *>(&n), 4);
    }

    // The start-up exchange of a server that refuses the password: "no" to SSL and GSS
    // encryption, a request for the password in clear text, and the server's FATAL error.
    void refusePassword(int fd)
    {
        constexpr std::uint32_t kSslRequest = 80877103, kGssRequest = 80877104;
        QByteArray startup;
        bool ok = readPacket(fd, startup);
        while (ok && startup.size() == 4) {
            const std::uint32_t code = ntohl(*reinterpret_cast<const std::uint32_t *>(startup.constData()));
            if (code != kSslRequest && code != kGssRequest)
                break;
            writeAll(fd, QByteArray("N"));
            ok = readPacket(fd, startup);
        }
        // The user named in the start-up packet (protocol version, then name and value pairs).
        QByteArray user;
        for (qsizetype i = 4; ok && i < startup.size();) {
            const QByteArray name(startup.constData() + i);
            i += name.size() + 1;
            if (i >= startup.size())
                break;
            const QByteArray value(startup.constData() + i);
            i += value.size() + 1;
            if (name == "user")
                user = value;
        }
        char type = 0;
        QByteArray password;
        if (ok) {
            writeAll(fd, QByteArray("R") + int32(8) + int32(3));
            ok = readExactly(fd, &type, 1) && type == 'p' && readPacket(fd, password);
        }
        if (ok) {
            QByteArray fields;
            fields += QByteArray("SFATAL") + '\0' + QByteArray("VFATAL") + '\0' + QByteArray("C28P01") + '\0';
            fields += QByteArray("Mpassword authentication failed for user \"") + user + "\"" + '\0';
            fields += '\0';
            writeAll(fd, QByteArray("E") + int32(std::uint32_t(fields.size() + 4)) + fields);
        }
        ::close(fd);
    }

    // Waits, then carries the bytes of one connection both ways until either side closes it.
    void relay(int client)
    {
        for (int waited = 0; waited < FDelayMs && !FStop; waited += 10)
            ::usleep(10000);
        const int server = FStop ? -1 : ConnectToPort(FTargetPort);
        if (server >= 0) {
            CarryBothWays(client, server, FStop, [&](int side, const char *bytes, ssize_t n) {
                return SendAll(side == 0 ? server : client, bytes, n);
            });
            ::close(server);
        }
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
