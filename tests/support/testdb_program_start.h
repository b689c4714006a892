#pragma once
// The real program started as the user starts it: with the logon switches of the sandbox's
// sample database, offscreen, with its settings in a folder of the test's. It runs until its
// logged-on connection window has painted (the start-up mark, main/startup_mark.h); then what
// it has mapped into memory is read, and it is ended once the test's condition holds.
#include "support/testdb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <functional>
#include <map>

namespace testdb {

inline QByteArray MapsOf(const QString &pid)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TStartedProgram {
    bool LoggedOn = false;
    QByteArray Maps;     // /proc/<pid>/maps once the logged-on window had painted
    QByteArray CommandLine; // /proc/<pid>/cmdline then (its arguments, each ended by a NUL)
    QString Error;       // why it did not get there
};

// Starts the program in `folder` (its settings below it) with the variables `env` adds, waits
// for its logged-on window and then, before ending it, for `endWhen` (when given).
inline TStartedProgram StartLoggedOn(const QString &folder, const std::map<QString, QString> &env = {},
                                     const std::function<bool()> &endWhen = {})
{
    const Params &p = params();
    TStartedProgram started;
    const QString mark = folder + QStringLiteral("/mark");
    QFile::remove(mark);
    QProcess program;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("VANTOR_CONFIG_DIR"), folder + QStringLiteral("/config"));
    e.insert(QStringLiteral("VANTOR_STARTUP_MARK"), mark);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto &[key, value] : env)
        e.insert(key, value);
    program.setProcessEnvironment(e);
    // Whatever the program writes to its standard error (a sanitizer's report among it)
    // reaches the test's output, whether or not its window appears.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VANTOR_PROGRAM),
                  {QStringLiteral("/H=") + p.host, QStringLiteral("/P=") + p.port, QStringLiteral("/D=") + p.sampleDatabase,
                   QStringLiteral("/U=") + p.user, QStringLiteral("/PS=") + p.password});
    if (!program.waitForStarted(60000)) {
        started.Error = program.errorString();
        return started;
    }
    auto waitFor = [&](const std::function<bool()> &done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && program.state() == QProcess::Running && waited.elapsed() < 120000)
            QThread::msleep(20);
        return done();
    };
    // The mark is written once the logged-on connection window has painted.
    started.LoggedOn = waitFor([&] { return QFileInfo(mark).size() > 0; });
    if (started.LoggedOn) {
        started.Maps = MapsOf(QString::number(program.processId()));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
        if (cmdline.open(QIODevice::ReadOnly))
            started.CommandLine = cmdline.readAll();
        if (endWhen && !waitFor(endWhen))
            started.Error = QStringLiteral("the program's work after the logon was not done");
    } else {
        started.Error = QStringLiteral("no logged-on window (the program's standard error is above)");
    }
    program.kill();
    program.waitForFinished(30000);
    return started;
}

} // namespace testdb
