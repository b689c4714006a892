#pragma once
// A relay on 127.0.0.1 between the program and the real server that reads the messages it
// carries and, once armed, cuts both connections around a statement the server runs:
//  - AfterAnswer: the server has run the statement (a COMMIT: committed) and its answer, the
//    command tag that begins with the tag armed, is dropped with the connection, as a network
//    cut or a server crash right after the commit record would;
//  - BeforeCommit: the client's COMMIT is dropped with the connection, so the server never
//    receives it and rolls the transaction back;
//  - AfterTag: the answer's command tag reaches the client, and the connection is cut before
//    the server's ready-for-query that follows it.
// Armed for a COMMIT, the relay waits for one of a transaction that wrote: the client sent an
// INSERT, UPDATE or DELETE in it (a simple query, a statement parsed by the extended protocol,
// or a bind of a named statement parsed earlier with such a text, as a statement prepared once
// and run again in later transactions is). Armed to let some matching statements pass first,
// it cuts the one after them. A request for encryption is answered "no" by the relay itself,
// so that the messages can be read. Retargeted, the connections made from then on (or after a
// few more) reach another server at the same address, as a name, a moved address or a proxy
// may lead a later connection elsewhere.
#include "support/fake_server.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testdb {

class CommitCutRelay {
public:
    enum class Cut { None, AfterAnswer, BeforeCommit, AfterTag };

    explicit CommitCutRelay(int targetPort) : FTargetPort(targetPort)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FListening = ::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(FListen, 16) == 0;
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { serve(); });
    }
    ~CommitCutRelay()
    {
        FStop = true;
        FThread.join();
        std::vector<std::thread> relays;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            relays.swap(FRelays);
        }
        for (std::thread &t : relays)
            t.join();
        ::close(FListen);
    }
    CommitCutRelay(const CommitCutRelay &) = delete;
    CommitCutRelay &operator=(const CommitCutRelay &) = delete;

    bool listening() const { return FListening; }
    QString port() const { return QString::number(FPort); }
    // The next statement is cut so (once): the answer whose tag begins with `tag`, of a
    // transaction that wrote when `afterWrite`, after `pass` such statements went through
    // untouched; None disarms.
    void arm(Cut cut, const QByteArray &tag = "COMMIT", bool afterWrite = true, int pass = 0)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FTag = tag;
        FAfterWrite = afterWrite;
        FPass = pass;
        FArmed = cut;
    }
    // How many connections were cut.
    int cuts() const { return FCuts; }
    // The connections made from now on reach the server at `port`; with `after`, only once that
    // many more have reached the one reached now. Those made already stay where they are.
    void retarget(int port, int after = 0)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FNextPort = port;
        FSwitchAfter = after;
        if (after == 0)
            FTargetPort = port;
    }
    // How many connections the relay has passed on.
    int connections() const { return FConnections; }
    // The client of the next connection is told `pid` for its server process (the server's
    // key data rewritten), as a server on another machine may give a process id that one on
    // this machine has in use (a process id names nothing beyond its own server).
    void reportPid(int pid) { FReportPid = pid; }

private:
    // One direction's bytes not yet passed on.
    struct Buffer {
        QByteArray bytes;
        bool startup = true; // client side: the first message has no type byte
    };

    void serve()
    {
        AcceptEach(FListen, FStop, [this](int fd) {
            std::lock_guard<std::mutex> lock(FMutex);
            FRelays.emplace_back([this, fd] { relay(fd); });
        });
    }

    static quint32 be32(const char *p)
    {
        return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) | quint8(p[3]);
    }
    // The name of the statement a client's Parse names or a Bind runs; empty (the unnamed
    // statement) for any other message.
    static QByteArray statementNameOf(char type, const QByteArray &body)
    {
        if (type == 'P')
            return body.left(body.indexOf('\0'));
        if (type == 'B') {
            const qsizetype portal = body.indexOf('\0');
            return portal < 0 ? QByteArray() : body.mid(portal + 1, body.indexOf('\0', portal + 1) - portal - 1);
        }
        return QByteArray();
    }
    static bool writes(const QByteArray &statement)
    {
        return statement.startsWith("INSERT") || statement.startsWith("UPDATE") || statement.startsWith("DELETE");
    }
    // The statement text a client message carries (a simple query, or a statement parsed),
    // upper-cased without the blanks before it; empty for any other message.
    static QByteArray statementOf(char type, const QByteArray &body)
    {
        QByteArray text;
        if (type == 'Q')
            text = body.left(body.indexOf('\0'));
        else if (type == 'P') {
            const qsizetype name = body.indexOf('\0');
            text = name < 0 ? QByteArray() : body.mid(name + 1, body.indexOf('\0', name + 1) - name - 1);
        }
        return text.trimmed().toUpper();
    }

    int nextTarget()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        ++FConnections;
        if (FSwitchAfter > 0 && --FSwitchAfter == 0) {
            const int now = FTargetPort;
            FTargetPort = FNextPort;
            return now;
        }
        return FTargetPort;
    }

    void relay(int client)
    {
        const int server = ConnectToPort(nextTarget());
        if (server < 0) {
            ::close(client);
            return;
        }
        Buffer fromClient, fromServer;
        fromServer.startup = false;
        bool wrote = false;
        QSet<QByteArray> writers; // the named statements parsed with a text that writes
        bool raw = false; // a cancel request: its connection is passed on as it is
        CarryBothWays(client, server, FStop, [&](int side, const char *bytes, ssize_t n) {
            const int to = side == 0 ? server : client;
            if (raw)
                return SendAll(to, bytes, n);
            Buffer &b = side == 0 ? fromClient : fromServer;
            b.bytes.append(bytes, n);
            // Whole messages are read and passed on one by one.
            for (;;) {
                if (side == 0 && b.startup) {
                    if (b.bytes.size() < 8)
                        return true;
                    const quint32 len = be32(b.bytes.constData());
                    if (quint32(b.bytes.size()) < len)
                        return true;
                    const quint32 code = be32(b.bytes.constData() + 4);
                    if (len == 8 && (code == 80877103 || code == 80877104)) { // SSL, GSS encryption
                        b.bytes.remove(0, 8);
                        if (!SendAll(client, "N", 1))
                            return false;
                        continue;
                    }
                    raw = len == 16 && code == 80877102; // a cancel request
                    b.startup = false;
                    if (!SendAll(to, b.bytes.constData(), len))
                        return false;
                    b.bytes.remove(0, len);
                    if (raw) {
                        const bool sent = SendAll(to, b.bytes.constData(), b.bytes.size());
                        b.bytes.clear();
                        return sent;
                    }
                    continue;
                }
                if (b.bytes.size() < 5)
                    return true;
                const char type = b.bytes.at(0);
                const quint32 len = be32(b.bytes.constData() + 1);
                if (quint32(b.bytes.size()) < len + 1)
                    return true;
                const QByteArray body = b.bytes.mid(5, len - 4);
                const Cut armed = FArmed;
                QByteArray tag;
                bool afterWrite = true;
                if (armed != Cut::None) {
                    std::lock_guard<std::mutex> lock(FMutex);
                    tag = FTag;
                    afterWrite = FAfterWrite;
                }
                const bool armedHere = armed != Cut::None && (wrote || !afterWrite);
                bool cut = false;
                bool cutAfter = false; // the message is passed on first
                if (side == 0) {
                    const QByteArray statement = statementOf(type, body);
                    const QByteArray name = statementNameOf(type, body);
                    if (writes(statement))
                        wrote = true;
                    if (type == 'P' && !name.isEmpty()) {
                        if (writes(statement))
                            writers.insert(name);
                        else
                            writers.remove(name);
                    }
                    if (type == 'B' && writers.contains(name))
                        wrote = true;
                    cut = armed == Cut::BeforeCommit && armedHere && (type == 'Q' || type == 'P')
                          && (statement == "COMMIT" || statement == "END");
                } else {
                    if (type == 'K' && len == 12)
                        if (const int pid = FReportPid.exchange(0); pid > 0)
                            for (int i = 0; i < 4; ++i)
                                b.bytes[5 + i] = char((quint32(pid) >> (24 - 8 * i)) & 0xff);
                    cut = armed == Cut::AfterAnswer && armedHere && type == 'C' && body.startsWith(tag);
                    cutAfter = armed == Cut::AfterTag && armedHere && type == 'C' && body.startsWith(tag);
                    if (type == 'Z' && body == "I")
                        wrote = false;
                }
                // A statement the arming lets pass goes through untouched.
                if ((cut || cutAfter) && FPass.fetch_sub(1) > 0) {
                    cut = false;
                    cutAfter = false;
                }
                if (cut) {
                    FArmed = Cut::None;
                    ++FCuts;
                    return false;
                }
                if (!SendAll(to, b.bytes.constData(), len + 1))
                    return false;
                if (cutAfter) {
                    FArmed = Cut::None;
                    ++FCuts;
                    return false;
                }
                b.bytes.remove(0, len + 1);
            }
        });
        ::close(server);
        ::close(client);
    }

    int FTargetPort; // under FMutex, as the two below
    int FNextPort = 0;
    int FSwitchAfter = 0;
    std::atomic<int> FConnections{0};
    std::atomic<int> FReportPid{0};
    int FListen = -1;
    int FPort = 0;
    bool FListening = false;
    std::atomic<bool> FStop{false};
    std::atomic<Cut> FArmed{Cut::None};
    std::atomic<int> FCuts{0};
    std::atomic<int> FPass{0};
    QByteArray FTag;
    bool FAfterWrite = true;
    std::mutex FMutex;
    std::vector<std::thread> FRelays;
    std::thread FThread;
};

} // namespace testdb
