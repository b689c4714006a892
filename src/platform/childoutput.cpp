// Child output through pipes read in slices (see childoutput.h).
#include "platform/childoutput.h"

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace childoutput {

namespace {

// A read that brings this much found the pipe (64 kB) filling: watch it again at once.
constexpr qsizetype kFillingBytes = 16 * 1024;
// The most one wake-up reads, so that a flood of output still lets the event loop run.
constexpr qsizetype kMaxSliceBytes = 1024 * 1024;

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

struct Reader::Impl {
    struct Pipe {
        QProcess::ProcessChannel channel = QProcess::StandardOutput;
        int readFd = -1;
        int writeFd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        QTimer rest;
    };

    Sink output;
    int restMs = 20;
    std::array<Pipe, 2> pipes;

    // Reads up to Limit bytes (until the pipe is empty or at its end) and hands them over.
    // Returns the number of bytes read.
    qsizetype read(Pipe &p, qsizetype limit)
    {
        if (p.readFd < 0)
            return 0;
        QByteArray bytes;
        char buffer[64 * 1024];
        while (bytes.size() < limit) {
            const ssize_t n = ::read(p.readFd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                // The end of the child's output (or a pipe that cannot be read any more). The
                // notifier stays (disabled) until the reader goes: this may run in its signal.
                if (p.notifier)
                    p.notifier->setEnabled(false);
                p.rest.stop();
                closeFd(p.readFd);
            }
            break;
        }
        if (!bytes.isEmpty() && output)
            output(p.channel, bytes);
        return bytes.size();
    }

    void readable(Pipe &p)
    {
        p.notifier->setEnabled(false);
        const qsizetype n = read(p, kMaxSliceBytes);
        if (p.readFd < 0)
            return; // at its end
        if (n >= kFillingBytes)
            p.notifier->setEnabled(true);
        else
            p.rest.start();
    }
};

Reader::Reader(Sink Output, int RestMs) : d(std::make_unique<Impl>())
{
    d->output = std::move(Output);
    d->restMs = RestMs;
    d->pipes[0].channel = QProcess::StandardOutput;
    d->pipes[1].channel = QProcess::StandardError;
}

Reader::~Reader()
{
    for (Impl::Pipe &p : d->pipes) {
        p.notifier.reset();
        closeFd(p.readFd);
        closeFd(p.writeFd);
    }
}

bool Reader::Attach(QProcess &Process, QString *Error)
{
    for (Impl::Pipe &p : d->pipes) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            if (Error)
                *Error = QString::fromLocal8Bit(std::strerror(errno));
            for (Impl::Pipe &q : d->pipes) {
                closeFd(q.readFd);
                closeFd(q.writeFd);
            }
            return false;
        }
        p.readFd = fds[0];
        p.writeFd = fds[1];
        ::fcntl(p.readFd, F_SETFL, ::fcntl(p.readFd, F_GETFL) | O_NONBLOCK);
    }
    // QProcess makes no pipes of its own for channels that go to a file; the child then puts
    // our pipes in place of those files just before the program starts.
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(QProcess::nullDevice());
    const int out = d->pipes[0].writeFd;
    const int err = d->pipes[1].writeFd;
    Process.setChildProcessModifier([out, err] {
        // Only async-signal-safe calls here: this runs between fork and exec.
        while (::dup2(out, STDOUT_FILENO) < 0 && errno == EINTR) {
        }
        while (::dup2(err, STDERR_FILENO) < 0 && errno == EINTR) {
        }
    });
    return true;
}

void Reader::ChildStarted()
{
    for (Impl::Pipe &p : d->pipes) {
        // Without our copy of the child's end, the pipe reaches its end when the child (and
        // whatever it left running) has closed it.
        closeFd(p.writeFd);
        if (p.readFd < 0)
            continue;
        p.rest.setSingleShot(true);
        p.rest.setInterval(d->restMs);
        p.notifier = std::make_unique<QSocketNotifier>(p.readFd, QSocketNotifier::Read);
        QObject::connect(p.notifier.get(), &QSocketNotifier::activated, p.notifier.get(),
                         [this, &p] { d->readable(p); });
        QObject::connect(&p.rest, &QTimer::timeout, p.notifier.get(), [&p] {
            if (p.readFd >= 0)
                p.notifier->setEnabled(true);
        });
    }
}

void Reader::Drain()
{
    for (Impl::Pipe &p : d->pipes) {
        p.rest.stop();
        if (p.notifier)
            p.notifier->setEnabled(false);
        while (p.readFd >= 0 && d->read(p, kMaxSliceBytes) > 0) {
        }
    }
}

} // namespace childoutput
