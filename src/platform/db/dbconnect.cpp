// The connect route of a connection: libpq's attempt polled over the whole host list with the
// program's time-out per host, the walk on past a host that ran out of time, and the attempt
// begun ahead on a thread of its own.
#include "platform/db/dbconnection.h"
#include "platform/db/dbconnection_p.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace db {

using detail::LibpqParams;
using detail::libpqParams;
using detail::trimmedMessage;

ConnectWaiter::Result pollSocket(int socket, bool forWrite, int msecs)
{
    pollfd p{socket, short(forWrite ? POLLOUT : POLLIN), 0};
    for (;;) {
        const int n = ::poll(&p, 1, msecs);
        if (n > 0)
            return ConnectWaiter::Result::Ready;
        if (n == 0)
            return ConnectWaiter::Result::TimedOut;
        if (errno != EINTR)
            return ConnectWaiter::Result::Ready; // let libpq see and report the socket's trouble
    }
}

namespace {

class PollWaiter : public ConnectWaiter {
public:
    Result wait(int socket, bool forWrite, int msecs) override { return pollSocket(socket, forWrite, msecs); }
};

ConnectWaiter *&installedWaiter()
{
    static ConnectWaiter *waiter = nullptr;
    return waiter;
}

// Frees an attempt's connection unless it was handed over.
struct PendingConn {
    PGconn *conn = nullptr;
    ~PendingConn()
    {
        if (conn)
            PQfinish(conn);
    }
};

// connect_timeout as libpq resolved it from the service file and the environment (our
// parameters never carry it); nullopt when nobody gave one.
std::optional<int> resolvedConnectTimeout(PGconn *c)
{
    std::optional<int> out;
    if (PQconninfoOption *opts = PQconninfo(c)) {
        for (PQconninfoOption *o = opts; o->keyword; ++o)
            if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val && *o->val) {
                bool ok = false;
                const int v = QByteArray(o->val).trimmed().toInt(&ok);
                if (ok)
                    out = v <= 0 ? 0 : std::max(v, 2); // libpq's own rule: below 2 means 2
            }
        PQconninfoFree(opts);
    }
    return out;
}

} // namespace

ConnectWaiter *setConnectWaiter(ConnectWaiter *waiter)
{
    ConnectWaiter *old = installedWaiter();
    installedWaiter() = waiter;
    return old;
}

namespace {

// begin() and end() of a waiter around one wait for an attempt, however the wait ends.
struct WaiterTurn {
    explicit WaiterTurn(ConnectWaiter &w) : waiter(w) { waiter.begin(); }
    ~WaiterTurn() { waiter.end(); }
    WaiterTurn(const WaiterTurn &) = delete;
    WaiterTurn &operator=(const WaiterTurn &) = delete;
    ConnectWaiter &waiter;
};

Error abandonedError()
{
    return Error(Error::Kind::Abandoned, QStringLiteral("データベースへの接続を中止しました。"));
}

// How one attempt ended: the connection made, or the error to report.
struct AttemptEnd {
    PGconn *conn = nullptr; // owned by whoever takes the end
    std::optional<Error> error;
    std::optional<int> seconds; // the time-out the attempt used, once it was known
};

// One entry of a list of hosts: the host, the address and the port libpq takes for it.
struct HostEntry {
    QByteArray host, hostaddr, port;
};

// Where an attempt stood when a host ran out of the program's time: the host list as libpq
// resolved it (given, from a service file or the environment), the host and port it was at,
// libpq's reports of the hosts it had left before, and whether libpq walks the list twice
// (target_session_attrs=prefer-standby: standbys first, then any server).
struct HostTimeOut {
    bool ranOut = false;
    std::vector<HostEntry> entries;
    QByteArray host, port;
    QString earlier;
    bool preferStandby = false;
};

// The value of one of libpq's options as the connection resolved it.
QByteArray resolvedOption(PGconn *c, const char *keyword)
{
    QByteArray out;
    if (PQconninfoOption *opts = PQconninfo(c)) {
        for (PQconninfoOption *o = opts; o->keyword; ++o)
            if (std::strcmp(o->keyword, keyword) == 0 && o->val)
                out = QByteArray(o->val);
        PQconninfoFree(opts);
    }
    return out;
}

// The port libpq takes where none is given.
QByteArray defaultPort()
{
    QByteArray out;
    if (PQconninfoOption *opts = PQconndefaults()) {
        for (PQconninfoOption *o = opts; o->keyword; ++o)
            if (std::strcmp(o->keyword, "port") == 0 && o->compiled)
                out = QByteArray(o->compiled);
        PQconninfoFree(opts);
    }
    return out;
}

// The entries of the connection's host list in libpq's order, as libpq pairs its host,
// hostaddr and port lists (one port for all, or one per host); empty when they do not pair
// (libpq refuses the lists itself and says why).
std::vector<HostEntry> hostEntries(PGconn *c)
{
    const QByteArray hosts = resolvedOption(c, "host"), addrs = resolvedOption(c, "hostaddr"),
                     ports = resolvedOption(c, "port");
    const QList<QByteArray> h = hosts.isEmpty() ? QList<QByteArray>() : hosts.split(',');
    const QList<QByteArray> a = addrs.isEmpty() ? QList<QByteArray>() : addrs.split(',');
    const QList<QByteArray> pt = ports.isEmpty() ? QList<QByteArray>() : ports.split(',');
    const qsizetype n = !h.isEmpty() ? h.size() : std::max<qsizetype>(a.size(), 1);
    if ((!a.isEmpty() && a.size() != n) || (pt.size() > 1 && pt.size() != n))
        return {};
    std::vector<HostEntry> out;
    for (qsizetype i = 0; i < n; ++i)
        out.push_back({h.isEmpty() ? QByteArray() : h[i], a.isEmpty() ? QByteArray() : a[i],
                       pt.isEmpty() ? QByteArray() : pt.size() == 1 ? pt[0] : pt[i]});
    return out;
}

// One libpq connection attempt from its start to its end, over the whole host list: libpq
// walks the list itself, with its own rules (target_session_attrs and the second pass of
// prefer-standby, which failures move on to the next host and which end the attempt: a
// refused password, an SSL refusal). It never blocks beyond `waiter`: libpq is polled
// whenever its socket is ready, and the waiter decides how the thread waits meanwhile (the
// window thread's keeps its event loop running and lets the user give up).
//
// The time-out is the program's: libpq's connect_timeout lives in its blocking connect only.
// Each host gets the whole time-out, as libpq's blocking connect and psql give it: the clock
// starts again whenever the polled connection moves on to another host (PQhost, PQport).
// When a host runs out of time the attempt ends with that host's report, and `timedOut`
// (when given) says where the walk stood.
AttemptEnd runHostAttempt(const LibpqParams &p, ConnectWaiter &waiter, HostTimeOut *timedOut = nullptr)
{
    AttemptEnd out;
    std::vector<const char *> keys = p.keys, vals;
    for (const QByteArray &v : p.values)
        vals.push_back(v.constData());
    keys.push_back(nullptr);
    vals.push_back(nullptr);

    PendingConn pending;
    pending.conn = PQconnectStartParams(keys.data(), vals.data(), 0);
    PGconn *c = pending.conn;
    if (!c) {
        out.error = Error(Error::Kind::Client, QStringLiteral("libpq のメモリが不足しています。"));
        return out;
    }
    auto failure = [&] {
        Error e(Error::Kind::Client, trimmedMessage(QString::fromUtf8(PQerrorMessage(c))));
        if (e.message.isEmpty())
            e.message = QStringLiteral("データベースに接続できません。");
        return e;
    };
    if (PQstatus(c) == CONNECTION_BAD) {
        out.error = failure();
        return out;
    }
    bool given = false;
    int seconds = p.loginTimeout.trimmed().toInt(&given);
    if (!given || seconds < 0)
        seconds = kDefaultLoginTimeout;
    if (const std::optional<int> fromClient = resolvedConnectTimeout(c))
        seconds = *fromClient;
    out.seconds = seconds;
    auto hostDeadline = [seconds] {
        return seconds > 0 ? QDeadlineTimer(qint64(seconds) * 1000) : QDeadlineTimer(QDeadlineTimer::Forever);
    };
    QDeadlineTimer deadline = hostDeadline();
    QByteArray host = PQhost(c), port = PQport(c);

    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    for (;;) {
        if (status == PGRES_POLLING_OK)
            break;
        if (status == PGRES_POLLING_FAILED) {
            out.error = failure();
            return out;
        }
        if (PQsocket(c) < 0) { // no socket to wait on: libpq reports what went wrong
            status = PQconnectPoll(c);
            if (status != PGRES_POLLING_OK)
                status = PGRES_POLLING_FAILED;
            continue;
        }
        ConnectWaiter::Result r = ConnectWaiter::Result::TimedOut;
        if (!deadline.hasExpired()) {
            const qint64 left = deadline.remainingTime();
            r = waiter.wait(PQsocket(c), status == PGRES_POLLING_WRITING, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        }
        if (r == ConnectWaiter::Result::Abandoned) {
            out.error = abandonedError();
            return out;
        }
        if (r == ConnectWaiter::Result::TimedOut) {
            if (!deadline.hasExpired())
                continue;
            out.error = Error(Error::Kind::Client,
                              QStringLiteral("サーバー %1:%2 から %3 秒以内に応答がなかったため、接続を打ち切りました。")
                                  .arg(QString::fromUtf8(host), QString::fromUtf8(port))
                                  .arg(seconds));
            if (timedOut) {
                timedOut->ranOut = true;
                timedOut->entries = hostEntries(c);
                timedOut->host = host;
                timedOut->port = port;
                timedOut->earlier = trimmedMessage(QString::fromUtf8(PQerrorMessage(c)));
                timedOut->preferStandby = resolvedOption(c, "target_session_attrs") == "prefer-standby";
            }
            return out;
        }
        status = PQconnectPoll(c);
        // libpq moved on to another host of the list: that host gets the whole time-out.
        const QByteArray nowHost = PQhost(c), nowPort = PQport(c);
        if (nowHost != host || nowPort != port) {
            host = nowHost;
            port = nowPort;
            deadline = hostDeadline();
        }
    }
    if (PQstatus(c) != CONNECTION_OK) {
        out.error = failure();
        return out;
    }
    out.conn = c;
    pending.conn = nullptr;
    return out;
}

// The parameters for the rest of a walk whose host ran out of time; none when nothing is
// left to try or the rest cannot be named. The host is left out (with every entry of the
// same host and port), as a host that is down: libpq moves past it as its blocking connect
// does after a host's time-out. Without a second pass the hosts before it are done with and
// left out too; with prefer-standby's second pass the rest is the whole list less that host,
// so the hosts that were no standby come again in libpq's second pass (the first pass finds
// them no standby again at once).
std::optional<LibpqParams> afterTimeOut(const LibpqParams &p, const HostTimeOut &t)
{
    const auto isTimedOut = [&](const HostEntry &e) {
        if ((e.host.isEmpty() ? e.hostaddr : e.host) != t.host)
            return false;
        // PQport gives an entry without a port as libpq took it: empty, or the default port.
        return e.port == t.port || (e.port.isEmpty() && (t.port.isEmpty() || t.port == defaultPort()));
    };
    const auto at = std::find_if(t.entries.begin(), t.entries.end(), isTimedOut);
    if (at == t.entries.end())
        return std::nullopt;
    std::vector<HostEntry> rest;
    for (auto it = t.preferStandby ? t.entries.begin() : std::next(at); it != t.entries.end(); ++it)
        if (!isTimedOut(*it))
            rest.push_back(*it);
    // An entry with neither host nor address stands for libpq's default socket folder, which
    // only a list can name (an empty host given alone is no host at all for libpq).
    if (rest.empty() || (rest.size() == 1 && rest.front().host.isEmpty() && rest.front().hostaddr.isEmpty()))
        return std::nullopt;
    LibpqParams out;
    out.loginTimeout = p.loginTimeout;
    for (std::size_t i = 0; i < p.keys.size(); ++i)
        if (std::strcmp(p.keys[i], "host") != 0 && std::strcmp(p.keys[i], "hostaddr") != 0
            && std::strcmp(p.keys[i], "port") != 0) {
            out.keys.push_back(p.keys[i]);
            out.values.push_back(p.values[i]);
        }
    QByteArrayList hosts, addrs, ports;
    bool anyHost = false, anyAddr = false, anyPort = false;
    for (const HostEntry &e : rest) {
        hosts << e.host;
        addrs << e.hostaddr;
        ports << e.port;
        anyHost |= !e.host.isEmpty();
        anyAddr |= !e.hostaddr.isEmpty();
        anyPort |= !e.port.isEmpty();
    }
    // A list of empty hosts is still a list (its commas name it); one empty host is left out.
    const std::pair<const char *, std::pair<bool, const QByteArrayList *>> parts[] = {
        {"host", {anyHost || rest.size() > 1, &hosts}}, {"hostaddr", {anyAddr, &addrs}}, {"port", {anyPort, &ports}}};
    for (const auto &[key, part] : parts)
        if (part.first) {
            out.keys.push_back(key);
            out.values.push_back(part.second->join(','));
        }
    return out;
}

// A connection attempt over the whole host list, as libpq walks it. A host that runs out of
// time ends libpq's attempt (a polled connection cannot be told to move on), so the walk goes
// on in a new attempt over the rest of the list; the reports of the hosts that failed go
// together, in order. The waiter's turn spans the whole walk (one progress box).
AttemptEnd runAttempt(const LibpqParams &p, ConnectWaiter &waiter)
{
    const WaiterTurn turn(waiter);
    LibpqParams params = p;
    QStringList reports;
    for (;;) {
        HostTimeOut timedOut;
        AttemptEnd end = runHostAttempt(params, waiter, &timedOut);
        if (!end.error || end.error->kind == Error::Kind::Abandoned)
            return end;
        if (!timedOut.ranOut) {
            reports << end.error->message;
            end.error->message = reports.join(QLatin1Char('\n'));
            return end;
        }
        const std::optional<LibpqParams> rest = afterTimeOut(params, timedOut);
        // The hosts before it are reported now unless the rest tries them again.
        if ((!rest || !timedOut.preferStandby) && !timedOut.earlier.isEmpty())
            reports << timedOut.earlier;
        reports << end.error->message;
        if (!rest) {
            end.error->message = reports.join(QLatin1Char('\n'));
            return end;
        }
        params = *rest;
    }
}

// An attempt run on a thread of its own (Connection::connectAhead). The thread waits on the
// attempt's socket and on `FStop`; when the attempt ends it signals `FDone`, which a waiting
// open() watches as it would watch a socket.
class AheadAttempt {
public:
    explicit AheadAttempt(LibpqParams params) : FParams(std::move(params))
    {
        try {
            FStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            FDone = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (FStop < 0 || FDone < 0)
                throw std::system_error(errno, std::generic_category());
            FThread = std::thread([this] {
                StopWaiter waiter(FStop);
                FEnd = runAttempt(FParams, waiter);
                FFinished.store(true, std::memory_order_release);
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t n = ::write(FDone, &one, sizeof one);
            });
        } catch (...) {
            closeDescriptors();
            throw;
        }
    }
    ~AheadAttempt()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FStop, &one, sizeof one);
        if (FThread.joinable())
            FThread.join();
        if (FEnd.conn)
            PQfinish(FEnd.conn);
        closeDescriptors();
    }
    AheadAttempt(const AheadAttempt &) = delete;
    AheadAttempt &operator=(const AheadAttempt &) = delete;

    const LibpqParams &params() const { return FParams; }
    int doneSocket() const { return FDone; }
    bool finished() const { return FFinished.load(std::memory_order_acquire); }
    // How the attempt ended (only once finished()); the connection passes to the caller.
    AttemptEnd take()
    {
        if (FThread.joinable())
            FThread.join();
        AttemptEnd end = FEnd;
        FEnd.conn = nullptr;
        return end;
    }

private:
    void closeDescriptors()
    {
        if (FStop >= 0)
            ::close(FStop);
        if (FDone >= 0)
            ::close(FDone);
    }

    // Waits on the attempt's socket, ending early when the attempt is dropped.
    class StopWaiter : public ConnectWaiter {
    public:
        explicit StopWaiter(int stop) : FStopFd(stop) {}
        Result wait(int socket, bool forWrite, int msecs) override
        {
            pollfd p[2] = {{socket, short(forWrite ? POLLOUT : POLLIN), 0}, {FStopFd, POLLIN, 0}};
            for (;;) {
                const int n = ::poll(p, 2, msecs);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n > 0 && p[1].revents)
                    return Result::Abandoned;
                if (n == 0)
                    return Result::TimedOut;
                return Result::Ready; // or an error of the socket, which libpq reports
            }
        }

    private:
        int FStopFd;
    };

    LibpqParams FParams;
    int FStop = -1;
    int FDone = -1;
    AttemptEnd FEnd;
    std::atomic<bool> FFinished{false};
    std::thread FThread;
};

std::mutex &aheadMutex()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<AheadAttempt> &aheadSlot()
{
    static std::unique_ptr<AheadAttempt> slot;
    return slot;
}

// The attempt begun ahead with exactly these parameters, taken out of its slot; none when
// there is none or it was begun with others (then it stays for its own open()).
std::unique_ptr<AheadAttempt> takeAhead(const LibpqParams &p)
{
    std::lock_guard<std::mutex> lock(aheadMutex());
    std::unique_ptr<AheadAttempt> &slot = aheadSlot();
    if (!slot || !(slot->params() == p))
        return {};
    return std::move(slot);
}

} // namespace

void Connection::connectAhead() const
{
    auto attempt = std::make_unique<AheadAttempt>(libpqParams(FParams, FHoldOutputSettings));
    std::unique_ptr<AheadAttempt> old;
    {
        std::lock_guard<std::mutex> lock(aheadMutex());
        old = std::exchange(aheadSlot(), std::move(attempt));
    }
    // `old` ends here, outside the lock.
}

void Connection::dropConnectAhead()
{
    std::unique_ptr<AheadAttempt> old;
    {
        std::lock_guard<std::mutex> lock(aheadMutex());
        old = std::move(aheadSlot());
    }
}

void Connection::open()
{
    if (FConn)
        close();
    dropCatalogCaches();
    const LibpqParams p = libpqParams(FParams, FHoldOutputSettings);

    static PollWaiter pollWaiter;
    ConnectWaiter &waiter = installedWaiter() ? *installedWaiter() : pollWaiter;
    AttemptEnd result;
    if (std::unique_ptr<AheadAttempt> ahead = takeAhead(p)) {
        // Begun ahead: wait for its end as for a socket (the user can still give up), then
        // take what it made or report how it failed, as an attempt of its own would.
        if (!ahead->finished()) {
            const WaiterTurn turn(waiter);
            while (!ahead->finished())
                if (waiter.wait(ahead->doneSocket(), false, -1) == ConnectWaiter::Result::Abandoned)
                    throw abandonedError();
        }
        result = ahead->take();
    } else {
        result = runAttempt(p, waiter);
    }
    if (result.seconds)
        FLoginTimeoutUsed = *result.seconds;
    if (result.error) {
        if (result.error->kind == Error::Kind::Abandoned)
            throw *result.error;
        raise(*result.error, Filter::Apply);
        return;
    }
    FConn = result.conn;
    ++FSessionNumber;
    PQsetNoticeReceiver(FConn, &Connection::noticeReceiver, this);
    FCancel = PQgetCancel(FConn);
    FNotices.clear();
    FNotifications.clear();
    FBlockState.sessionOpened();
    FOwnBlock = false;
    FOwnReaders.clear();
    FOwnMayWrite = false;
    FOwnLocks.clear();
    FEncodingName.clear();
    FEncodingId = -1;
    noteCharacterSet();
    // PGDATESTYLE, PGOPTIONS, a database's or a role's setting may have given DateStyle another
    // output part: set before the first exchange, keeping their field order.
    FSettingsOwed = false;
    FDateStyleWatch = FHoldOutputSettings;
}

} // namespace db
