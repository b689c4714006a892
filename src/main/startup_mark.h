#pragma once
// Start-up measurement (bench/startup.sh): with VANTOR_STARTUP_MARK naming a file, a program
// writes into it the wall-clock time (ns since the epoch) at which the first widget it waits
// for has painted, its resident memory at that moment (kB), and the processor time its process
// has used so far (every thread, user + system, then user alone, in µs, from getrusage). Header only and Qt only: the
// benchmark's floor program (bench/floor) measures itself with the same code without linking
// anything of the program. Nothing else changes; without the variable nothing is installed.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <sys/resource.h>
#include <time.h>

class StartupMark : public QObject {
public:
    // `counts` tells whether a paint of the widget is the one waited for.
    StartupMark(QString path, std::function<bool(QWidget *)> counts)
        : FPath(std::move(path)), FCounts(std::move(counts))
    {
    }

    // Installs the mark on the application when the variable is set.
    static std::unique_ptr<StartupMark> InstallFromEnvironment(std::function<bool(QWidget *)> counts)
    {
        if (!qEnvironmentVariableIsSet("VANTOR_STARTUP_MARK"))
            return nullptr;
        auto mark = std::make_unique<StartupMark>(qEnvironmentVariable("VANTOR_STARTUP_MARK"), std::move(counts));
        qApp->installEventFilter(mark.get());
        return mark;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (FDone || e->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isVisible() || !FCounts(w))
            return false;
        FDone = true;
        // Once this paint has been handled and the window system has the picture.
        QTimer::singleShot(0, this, [this] {
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            QByteArray rss = "0";
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        rss = line.mid(6).trimmed().split(' ').value(0);
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            const qint64 user = qint64(u.ru_utime.tv_sec) * 1000000 + u.ru_utime.tv_usec;
            const qint64 cpu = user + qint64(u.ru_stime.tv_sec) * 1000000 + u.ru_stime.tv_usec;
            QFile f(FPath);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(QByteArray::number(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec) + ' ' + rss + ' '
                        + QByteArray::number(cpu) + ' ' + QByteArray::number(user) + '\n');
        });
        return false;
    }

private:
    QString FPath;
    std::function<bool(QWidget *)> FCounts;
    bool FDone = false;
};
