#pragma once
// A PostgreSQL server of one test's own, for what cannot be done to the shared sandbox while
// other tests use it: a restart, or a streaming standby of the sandbox (StartStandby). Made with the sandbox server's own programs in a fresh folder under /tmp, listening on 127.0.0.1 at a free port, with the
// sandbox's role (a superuser with the sandbox's password) and test database, so that the
// program logs on to it as it does to the sandbox. Stopped and removed when the object goes.
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testdb {

class PrivateServer {
public:
    PrivateServer() = default;
    ~PrivateServer()
    {
        if (FStarted)
            Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), Data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                           QStringLiteral("-w"), QStringLiteral("stop")});
        if (!FRoot.isEmpty())
            QDir(FRoot).removeRecursively();
    }
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // Makes the cluster and starts it; an empty text, or what went wrong. Settings: lines added
    // to its postgresql.conf ("wal_level = logical" for a publisher).
    QString Start(const QString &Settings = QString())
    {
        const Params &p = params();
        if (const QString trouble = MakeFolder(); !trouble.isEmpty())
            return trouble;
        const QString pwfile = FRoot + QStringLiteral("/pw");
        {
            QFile f(pwfile);
            if (!f.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot write %1").arg(pwfile);
            f.write(p.password.toUtf8() + '\n');
        }
        if (::geteuid() == 0 && !Give(pwfile))
            return QStringLiteral("cannot give %1 to postgres").arg(pwfile);
        QString out;
        if (!Run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), Data(), QStringLiteral("-U"), p.user, QStringLiteral("--auth-local=trust"),
                  QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--encoding=UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--no-sync")},
                 &out))
            return QStringLiteral("initdb: ") + out;
        QFile::remove(pwfile);
        FPort = FreePort();
        QFile conf(Data() + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append))
            return QStringLiteral("cannot write postgresql.conf");
        conf.write(QStringLiteral("listen_addresses = '127.0.0.1'\nport = %1\nunix_socket_directories = '%2'\n"
                                  "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
                                  "max_connections = 20\nshared_buffers = 16MB\n")
                       .arg(FPort)
                       .arg(FRoot)
                       .toUtf8()
                   + Settings.toUtf8() + '\n');
        conf.close();
        if (!Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), Data(), QStringLiteral("-l"), FRoot + QStringLiteral("/log"),
                                             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"),
                                             QStringLiteral("start")},
                 &out))
            return QStringLiteral("pg_ctl start: ") + out + Log();
        FStarted = true;
        ConnPtr c = Connect(QStringLiteral("postgres"));
        if (PQstatus(c.get()) != CONNECTION_OK)
            return QStringLiteral("cannot connect: ") + QString::fromUtf8(PQerrorMessage(c.get()));
        PGresult *r = PQexec(c.get(), QStringLiteral("CREATE DATABASE \"%1\"").arg(p.database).toUtf8().constData());
        const bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return made ? QString() : QStringLiteral("CREATE DATABASE: ") + error;
    }

    // Makes the cluster a streaming standby of the sandbox server, copied with pg_basebackup
    // -R (the sandbox allows replication connections from 127.0.0.1), and starts it in hot
    // standby: a server that takes read-only sessions, pg_is_in_recovery() true, beside the
    // sandbox as the primary. An empty text, or what went wrong.
    QString StartStandby()
    {
        const Params &p = params();
        if (const QString trouble = MakeFolder(); !trouble.isEmpty())
            return trouble;
        QString out;
        // The sandbox's tablespaces go into this folder (a plain copy would write them where
        // the sandbox has them). A test may make or drop one of its own meanwhile: the copy
        // then fails on a folder it was not told of, and is made again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // A failed attempt leaves its data and tablespace folders: the next copy needs
            // them gone (pg_basebackup refuses a tablespace folder that is not empty).
            QDir(Data()).removeRecursively();
            for (const QString &tbs : QDir(FRoot).entryList({QStringLiteral("tbs*")}, QDir::Dirs | QDir::NoDotAndDotDot))
                QDir(FRoot + u'/' + tbs).removeRecursively();
            QStringList args{QStringLiteral("-h"), p.host, QStringLiteral("-p"), p.port, QStringLiteral("-U"), p.user,
                             QStringLiteral("-D"), Data(), QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
                             QStringLiteral("-c"), QStringLiteral("fast"), QStringLiteral("--no-sync")};
            {
                ConnPtr sandbox = connect();
                const QStringList places =
                    scalar(sandbox.get(), QStringLiteral("SELECT string_agg(oid || '=' || pg_tablespace_location(oid), E'\\n') "
                                                         "FROM pg_tablespace WHERE pg_tablespace_location(oid) <> ''"))
                        .split(u'\n', Qt::SkipEmptyParts);
                for (const QString &place : places) {
                    const qsizetype eq = place.indexOf(u'=');
                    args << QStringLiteral("-T") << place.mid(eq + 1) + u'=' + FRoot + QStringLiteral("/tbs") + place.left(eq);
                }
            }
            if (Run(QStringLiteral("pg_basebackup"), args, &out, {{QStringLiteral("PGPASSWORD"), p.password}}))
                break;
            if (attempt == 4)
                return QStringLiteral("pg_basebackup: ") + out;
        }
        // A hot standby refuses to start with a lower setting than its primary's for these;
        // the sandbox sets some on its command line, which the copy does not carry.
        QString primarySettings;
        {
            ConnPtr sandbox = connect();
            primarySettings = scalar(sandbox.get(),
                                     QStringLiteral("SELECT string_agg(format('-c %s=%s', name, setting), ' ') FROM pg_settings "
                                                    "WHERE name IN ('max_connections', 'max_prepared_transactions', "
                                                    "'max_locks_per_transaction', 'max_wal_senders', 'max_worker_processes')"));
        }
        FPort = FreePort();
        if (!Run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), Data(), QStringLiteral("-l"), FRoot + QStringLiteral("/log"), QStringLiteral("-o"),
                  QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=%2 %3")
                      .arg(FPort)
                      .arg(FRoot)
                      .arg(primarySettings),
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("start")},
                 &out))
            return QStringLiteral("pg_ctl start: ") + out + Log();
        FStarted = true;
        ConnPtr c = Connect();
        if (PQstatus(c.get()) != CONNECTION_OK)
            return QStringLiteral("cannot connect: ") + QString::fromUtf8(PQerrorMessage(c.get()));
        if (scalar(c.get(), QStringLiteral("SELECT pg_is_in_recovery()")) != QStringLiteral("t"))
            return QStringLiteral("the copy is no standby");
        return QString();
    }

    // pg_ctl restart with the shutdown mode ("smart", "fast" or "immediate"); true when the
    // server is up again.
    bool Restart(const QString &mode, QString *out = nullptr)
    {
        QString text;
        const bool ok = Run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), Data(), QStringLiteral("-l"),
                                                         FRoot + QStringLiteral("/log"), QStringLiteral("-m"), mode,
                                                         QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"),
                                                         QStringLiteral("restart")},
                            &text);
        if (out)
            *out = text + Log();
        return ok;
    }

    QString Port() const { return QString::number(FPort); }

    // A libpq connection to `database` of this server (the test database when empty) as the
    // sandbox's role.
    ConnPtr Connect(const QString &database = QString()) const
    {
        const Params &p = params();
        const QByteArray port = Port().toUtf8(), user = p.user.toUtf8(), pass = p.password.toUtf8(),
                         db = (database.isEmpty() ? p.database : database).toUtf8();
        const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char *vals[] = {"127.0.0.1", port.constData(), user.constData(), pass.constData(), db.constData(), nullptr};
        ConnPtr c(PQconnectdbParams(keys, vals, 0));
        PQsetNoticeProcessor(c.get(), [](void *, const char *) {}, nullptr);
        return c;
    }

private:
    QString Data() const { return FRoot + QStringLiteral("/data"); }

    // The sandbox's own programs (as the sandbox server tells their folder) and a fresh
    // folder under /tmp that belongs to postgres when the test runs as root (initdb, pg_ctl
    // and postgres refuse to run as root).
    QString MakeFolder()
    {
        {
            ConnPtr sandbox = connect();
            FPrograms = scalar(sandbox.get(), QStringLiteral("SELECT setting FROM pg_config WHERE name = 'BINDIR'"));
        }
        if (FPrograms.isEmpty() || !QFile::exists(FPrograms + QStringLiteral("/initdb")))
            return QStringLiteral("the server's programs (initdb, pg_ctl) were not found in \"%1\"").arg(FPrograms);
        QByteArray root("/tmp/vantor-own-XXXXXX");
        if (!::mkdtemp(root.data()))
            return QStringLiteral("no folder under /tmp");
        FRoot = QString::fromLocal8Bit(root);
        if (::geteuid() == 0) {
            ::chmod(root.constData(), 0755);
            if (!Give(FRoot))
                return QStringLiteral("cannot give %1 to postgres").arg(FRoot);
        }
        return QString();
    }

    QString Log() const
    {
        QFile f(FRoot + QStringLiteral("/log"));
        return f.open(QIODevice::ReadOnly) ? QStringLiteral("\n") + QString::fromUtf8(f.readAll().right(2000)) : QString();
    }

    static bool Give(const QString &path)
    {
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), path});
        return chown.waitForFinished(30000) && chown.exitStatus() == QProcess::NormalExit && chown.exitCode() == 0;
    }

    // One of the server's programs, as postgres when the test runs as root.
    bool Run(const QString &program, QStringList args, QString *out = nullptr,
             const QList<std::pair<QString, QString>> &environment = {}) const
    {
        QString exe = FPrograms + QLatin1Char('/') + program;
        if (::geteuid() == 0) {
            args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), exe} + args;
            exe = QStringLiteral("runuser");
        }
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setWorkingDirectory(FRoot);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : environment)
            env.insert(name, value);
        run.setProcessEnvironment(env);
        run.start(exe, args);
        const bool done = run.waitForFinished(180000);
        if (out)
            *out = QString::fromLocal8Bit(run.readAll());
        return done && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }

public:
    // A port nobody listens on now (the kernel's choice for a socket bound to port 0).
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }

private:
    QString FPrograms;
    QString FRoot;
    int FPort = 0;
    bool FStarted = false;
};

} // namespace testdb
