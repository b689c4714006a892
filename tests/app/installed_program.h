#pragma once
// The program as installed under a prefix (`cmake --install`, or the Debian package unpacked into
// a scratch root): every file it reads at run time is there, nothing of the build folder is
// compiled into it, and it runs from there with the build folder and the source tree out of
// its reach (a mount namespace lays an empty file system over both): it logs on from the
// command line, shows a help page with F1, and writes a workbook through its module from a
// form book it reads, chosen and confirmed by real key presses and a click under a window
// manager. Shared by app/installed_program_db_test.cpp and package/package_db_test.cpp.
#include "app/fmain.h"
#include "core/kdforms.h"
#include "core/kdshortcut.h"
#include "core/kdusercmd.h"
#include "frames/frame_support.h"
#include "platform/settingsstore.h"
#include "platform/workbook_fixture.h"
#include "support/modal.h"
#include "support/testdb.h"
#include "support/wm_session.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace installed {

const QString kBuildDir = QStringLiteral(VANTOR_BUILD_DIR);
const QString kSourceRoot = QDir::cleanPath(QStringLiteral(VANTOR_SOURCE_DIR "/.."));

inline QByteArray RunTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(300000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

// The visible top-level windows whose name matches `pattern` (xdotool's regular expression),
// as X window ids; none when there is no such window. `by` matches another of xdotool's
// properties instead of the name (--classname: the instance of the window's class).
inline QStringList WindowsNamed(const QString &pattern, const QString &by = QStringLiteral("--name"))
{
    const QString out = QString::fromUtf8(RunTool(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), by, pattern}));
    QStringList ids;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
        if (!line.isEmpty() && line.at(0).isDigit())
            ids << line.trimmed();
    return ids;
}

inline QString WindowName(const QString &id)
{
    return QString::fromUtf8(RunTool(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                 {QStringLiteral("getwindowname"), id}))
        .trimmed();
}

inline bool WaitFor(const std::function<bool()> &done, int ms = 60000)
{
    return QTest::qWaitFor(done, ms);
}

// Waits for a visible top-level window whose name matches `pattern`; its id, or empty.
inline QString WaitForWindow(const QString &pattern)
{
    QString id;
    WaitFor([&] {
        const QStringList w = WindowsNamed(pattern);
        id = w.isEmpty() ? QString() : w.first();
        return !id.isEmpty();
    });
    return id;
}

// Where `icon` stands on the screen: the points whose pixels equal every opaque pixel of it.
inline QList<QPoint> PlacesOf(const QImage &screen, const QImage &icon)
{
    const QImage s = screen.convertToFormat(QImage::Format_ARGB32);
    const QImage i = icon.convertToFormat(QImage::Format_ARGB32);
    QList<QPoint> opaque;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            if (qAlpha(i.pixel(x, y)) == 255)
                opaque << QPoint(x, y);
    QList<QPoint> found;
    if (opaque.isEmpty())
        return found;
    for (int y = 0; y + i.height() <= s.height(); ++y) {
        for (int x = 0; x + i.width() <= s.width(); ++x) {
            bool same = true;
            for (const QPoint &p : opaque) {
                if ((s.pixel(x + p.x(), y + p.y()) & 0xFFFFFF) != (i.pixel(p) & 0xFFFFFF)) {
                    same = false;
                    break;
                }
            }
            if (same)
                found << QPoint(x, y);
        }
    }
    return found;
}

// The picture of a result frame's Excel button as the program draws it: the same button of
// the same frame code, under the style and icon theme the main window sets.
inline QImage ExcelButtonIcon()
{
    SetLogonProc({});
    TfrmMain main; // sets the program's style and icon theme; never shown
    QWidget bar;
    auto *column = new QVBoxLayout(&bar);
    QToolButton *b = AddFrameToolButton(&bar, column, QStringLiteral("btnExcel"), 44, QString(), [] {});
    return b->icon().pixmap(b->iconSize()).toImage();
}

// The texts of a binary file that hold `part`, as `strings` finds texts: whole runs of
// printable characters (here UTF-8 bytes too).
inline QStringList TextsHolding(const QString &file, const QString &part)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(file);
    const QByteArray bytes = f.readAll(), needle = part.toUtf8();
    const auto printable = [&bytes](qsizetype i) { return uchar(bytes[i]) >= 0x20 && uchar(bytes[i]) != 0x7f; };
    QStringList found;
    qsizetype from = 0;
    for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, from)) {
        qsizetype begin = at, end = at;
        while (begin > 0 && printable(begin - 1))
            --begin;
        while (end < bytes.size() && printable(end))
            ++end;
        found << QString::fromUtf8(bytes.mid(begin, end - begin));
        from = end;
    }
    return found;
}

inline QString PageTitle(const QString &page)
{
    QFile f(page);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    return title.match(QString::fromUtf8(f.readAll())).captured(1).trimmed();
}

// Every file the program reads at run time is installed under `prefix` (share/vantor of the
// installation), the pictures of the help pages too when asked, and neither the program nor
// its module holds the build folder's path.
inline void ExpectShippedFiles(const QString &prefix, bool withPictures)
{
    const QString program = prefix + QStringLiteral("/bin/vantor");
    for (const char *file : {"bin/vantor", "lib/vantor/libvantor_zip.so", "share/vantor/help/index.html",
                             "share/vantor/xlsdef/kdmatrix.xlsx", "share/vantor/templates/16.tpl",
                             "share/vantor/sample/function.sql"})
        EXPECT_TRUE(QFileInfo(prefix + u'/' + QLatin1String(file)).isFile()) << file << " is not installed";
    // What the program reads at run time is installed whole: every shipped file.
    for (const QString &sub : {QStringLiteral("help"), QStringLiteral("sample"), QStringLiteral("templates"),
                               QStringLiteral("xlsdef")}) {
        QDirIterator it(kSourceRoot + QStringLiteral("/resources/") + sub, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString rel = QDir(kSourceRoot + QStringLiteral("/resources")).relativeFilePath(f);
            EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/vantor/") + rel).isFile()) << qPrintable(rel);
        }
    }
    // The pictures of the windows the build made for the help pages (where the test runs after
    // they are made: they are being made while tests without that need run).
    const QFileInfoList pictures =
        withPictures ? QDir(kBuildDir + QStringLiteral("/help/pictures")).entryInfoList({QStringLiteral("*.png")}) : QFileInfoList();
    for (const QFileInfo &picture : pictures)
        EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/vantor/help/pictures/") + picture.fileName()).isFile())
            << qPrintable(picture.fileName()) << " is not installed";
    // No build folder in the program or its module, as `strings` lists their texts: nothing
    // names a place to load code from. (A build with the sanitizers keeps the names of the
    // build's generated sources for its reports; a source name is no place to load from.)
    for (const QString &file : {program, prefix + QStringLiteral("/lib/vantor/libvantor_zip.so")}) {
        for (const QString &text : TextsHolding(file, kBuildDir))
            EXPECT_TRUE(text.endsWith(QLatin1String(".cpp")) || text.endsWith(QLatin1String(".h")))
                << qPrintable(file) << " holds the build folder: " << qPrintable(text);
    }
}

// The installed program of `prefix` run from there under the window manager, logged on to the
// sample database: F1, a user command and a workbook written through the installed module.
// `work` is the test's own folder; `mapped`, when given, receives the files the running program
// had mapped at the end (/proc/<pid>/maps).
inline void RunsFromItsPrefix(const QString &prefix, const QTemporaryDir &work, QByteArray *mapped = nullptr)
{
    const QString program = prefix + QStringLiteral("/bin/vantor");
    // A form book and the options that name it and the output folder, in the settings file
    // of the installed program's user; a user command that runs a statement in a new SQL
    // window on Ctrl+Shift+F12.
    const QString config = work.filePath(QStringLiteral("config"));
    const QString out = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString form = wbtest::makeForm(QStringLiteral("body"), work.filePath(QStringLiteral("form.xlsx")));
    {
        settings::SettingsStore store(config + QStringLiteral("/settings.conf"));
        const QString key = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ");
        ASSERT_TRUE(store.setValue(key, QStringLiteral("ExcelDir"), settings::Value::fromString(out + u'/')));
        ASSERT_TRUE(store.setValue(key, QStringLiteral("ExcelForm"), settings::Value::fromString(form)));
    }
    TUserCommand command;
    command.Seq = 1;
    command.Name = QStringLiteral("installed");
    command.SQLWindow = true;
    command.Shortcut = KeySequenceToShortcutCode(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
    command.SQL = QStringLiteral("SELECT 'インストール済み' AS origin, 42 AS answer");
    ASSERT_NE(command.Shortcut, 0);
    WriteUserCommandFile(UserCommandPath(command.Name), command);
    const QImage excel = ExcelButtonIcon();
    ASSERT_FALSE(excel.isNull());

    // The installed program, logged on from its command line, in a mount namespace where the
    // build folder and the source tree are empty file systems.
    const testdb::Params &p = testdb::params();
    const QString mark = work.filePath(QStringLiteral("mark"));
    QProcess vantor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTOR_CONFIG_DIR"), config);
    env.insert(QStringLiteral("VANTOR_STARTUP_MARK"), mark);
    vantor.setProcessEnvironment(env);
    vantor.setWorkingDirectory(prefix);
    // Its standard error (a sanitizer's report among it) reaches this test's output.
    vantor.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString hide = QStringLiteral("for d in \"$1\" \"$2\"; do if [ -d \"$d\" ]; then mount -t tmpfs -o size=64k "
                                        "vantor-hidden \"$d\" || exit 97; fi; done; shift 2; exec \"$@\"");
    vantor.start(QStringLiteral("unshare"),
                 {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("--"),
                  QStringLiteral("/bin/sh"), QStringLiteral("-c"), hide, QStringLiteral("sh"), kSourceRoot, kBuildDir, program,
                  QStringLiteral("/H=") + p.host, QStringLiteral("/P=") + p.port, QStringLiteral("/D=") + p.sampleDatabase,
                  QStringLiteral("/U=") + p.user, QStringLiteral("/PS=") + p.password, QStringLiteral("/S=sales")});
    ASSERT_TRUE(vantor.waitForStarted(60000)) << qPrintable(vantor.errorString());
    const auto stop = qScopeGuard([&vantor] {
        vantor.terminate();
        if (!vantor.waitForFinished(20000)) {
            vantor.kill();
            vantor.waitForFinished(10000);
        }
    });
    // The logged-on connection window has painted.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(mark).size() > 0 || vantor.state() == QProcess::NotRunning; }, 180000));
    ASSERT_GT(QFileInfo(mark).size(), 0) << "no logged-on window (exit code " << vantor.exitCode() << ")";
    // The build folder is out of the program's reach.
    QFile mounts(QStringLiteral("/proc/%1/mountinfo").arg(vantor.processId()));
    ASSERT_TRUE(mounts.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mounts.readAll().contains(" " + kSourceRoot.toUtf8() + " ")) << "the source tree is not hidden";

    const QStringList mains = WindowsNamed(QStringLiteral("^Kelvane for Symfoware"));
    ASSERT_EQ(mains.size(), 1);
    const QString mainWindow = mains.first();
    // Its class is the desktop entry's StartupWMClass, so the desktop shows the running program
    // under the entry's name and icon.
    EXPECT_TRUE(WindowsNamed(QStringLiteral("^vantor$"), QStringLiteral("--classname")).contains(mainWindow))
        << "the main window's class is not vantor";
    const auto activate = [](const QString &window) {
        return testwm::Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    };

    // F1: the help window shows the installed page of the window in front.
    ASSERT_TRUE(activate(mainWindow));
    ASSERT_TRUE(testwm::Key({QStringLiteral("F1")}));
    const QString help = WaitForWindow(QStringLiteral("^ヘルプ - "));
    ASSERT_FALSE(help.isEmpty()) << "no help page was shown";
    QStringList titles;
    for (const QFileInfo &page : QDir(prefix + QStringLiteral("/share/vantor/help")).entryInfoList({QStringLiteral("*.html")}))
        titles << PageTitle(page.filePath());
    SaveScreenPicture(QStringLiteral("installed-help.png"));
    const QString shown = WindowName(help);
    EXPECT_TRUE(titles.contains(shown.mid(QStringLiteral("ヘルプ - ").size()))) << qPrintable(shown);
    // Closed through the window manager, so that it covers nothing of what follows.
    ASSERT_TRUE(activate(help));
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+F4")}));
    ASSERT_TRUE(WaitFor([] { return WindowsNamed(QStringLiteral("^ヘルプ")).isEmpty(); })) << "the help window stays";

    // The user command: a new SQL window runs its statement; the result's Excel button, a
    // click, the output dialog confirmed with Enter. The form book named in the options is read
    // and written out with the result.
    ASSERT_TRUE(activate(mainWindow));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+shift+F12")}));
    QList<QPoint> at;
    ASSERT_TRUE(WaitFor([&] {
        at = PlacesOf(testwm::GrabScreen(), excel);
        return !at.isEmpty();
    })) << "no result with its Excel button";
    ASSERT_EQ(at.size(), 1) << "the Excel button stands more than once on the screen";
    const QPoint centre = at.first() + QPoint(excel.width() / 2, excel.height() / 2);
    ASSERT_TRUE(testwm::ClickAt(centre));
    const QString dialog = WaitForWindow(QStringLiteral("^EXCEL出力\\(SQL結果\\)$"));
    ASSERT_FALSE(dialog.isEmpty()) << "the workbook output's dialog did not open";
    SaveScreenPicture(QStringLiteral("installed-workbook-output.png"));
    ASSERT_TRUE(activate(dialog));
    ASSERT_TRUE(testwm::Key({QStringLiteral("Return")}));
    const QString book = out + QStringLiteral("/SQL.xlsx");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(book).isFile(); })) << "no workbook was written";
    SaveScreenPicture(QStringLiteral("installed-workbook-written.png"));

    // Read back by another reader: the result over the form, the form's other sheet kept.
    const QJsonObject dumped = wbtest::dump(book);
    const QJsonObject first = wbtest::sheetOf(dumped, 0), second = wbtest::sheetOf(dumped, 1);
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("form"));
    EXPECT_EQ(wbtest::cellOf(first, QStringLiteral("A1")).value(QStringLiteral("v")).toString(), QStringLiteral("origin"));
    EXPECT_EQ(wbtest::cellOf(first, QStringLiteral("A2")).value(QStringLiteral("v")).toString(),
              QStringLiteral("インストール済み"));
    EXPECT_EQ(wbtest::cellOf(first, QStringLiteral("B2")).value(QStringLiteral("v")).toInt(), 42);
    EXPECT_EQ(second.value(QStringLiteral("name")).toString(), QStringLiteral("other"));
    EXPECT_EQ(wbtest::cellOf(second, QStringLiteral("A1")).value(QStringLiteral("v")).toString(), QStringLiteral("他のシート"));
    // The program loaded the installed module, and nothing of the build folder.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(vantor.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray files = maps.readAll();
    EXPECT_TRUE(files.contains((prefix + QStringLiteral("/lib/vantor/libvantor_zip.so")).toUtf8()));
    EXPECT_FALSE(files.contains(kBuildDir.toUtf8()));
    if (mapped)
        *mapped = files;
}

} // namespace installed
