// Test entry for every test program: a private home and settings folder, the offscreen
// platform, one QApplication, then all gtest cases.
#include "support/test_child.h"

#include <QApplication>
#include <QProcess>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

namespace testchild {

static QHash<QString, Body> &Bodies()
{
    static QHash<QString, Body> bodies;
    return bodies;
}

bool Register(const char *name, Body body)
{
    Bodies().insert(QString::fromUtf8(name), body);
    return true;
}

int Run(const QString &name)
{
    const Body body = Bodies().value(name);
    if (!body) {
        std::fprintf(stderr, "no test child named %s\n", qPrintable(name));
        return 127;
    }
    return body();
}

std::unique_ptr<QProcess> Start(const char *name, const QList<QPair<QString, QString>> &env)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto &[key, value] : env)
        e.insert(key, value);
    e.insert(QString::fromLatin1(kVariable), QString::fromUtf8(name));
    p->setProcessEnvironment(e);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {});
    return p;
}

} // namespace testchild

int main(int argc, char **argv)
{
    // Nothing a test does may reach the user's real folders: home, settings, data and
    // cache all point into a folder that is removed when the program ends.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vantor-test-XXXXXX"));
    const QByteArray h = home.path().toLocal8Bit();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/cache").constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (h + "/documents").constData(), 1);
    setenv("VANTOR_CONFIG_DIR", (h + "/config/vantor").constData(), 1);
    setenv("TMPDIR", (h + "/tmp").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (h + "/runtime").constData(), 1);
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    QDir().mkpath(home.path() + QStringLiteral("/documents"));
    // The offscreen platform's screen is a desktop's, as large as the screen of the tests under
    // a window manager (support/wm_session.h): the main window opens at its first size there,
    // which the platform's own 800×800 screen would narrow to its work area.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString config = home.path() + QStringLiteral("/offscreen-screen.json");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1600, "height": 1000}]})") <= 0) {
            std::fprintf(stderr, "the offscreen screen's settings could not be written to %s\n", qPrintable(config));
            return 1;
        }
        file.close();
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + QFile::encodeName(config)).constData(), 1);
    }
    setenv("LANG", "C.UTF-8", 0);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvane for Symfoware"));
    if (qEnvironmentVariableIsSet(testchild::kVariable))
        return testchild::Run(qEnvironmentVariable(testchild::kVariable));
    return RUN_ALL_TESTS();
}
