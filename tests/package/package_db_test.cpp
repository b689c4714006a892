// The Debian package built from this tree as scripts/package.sh builds it (`cpack -G DEB`): it
// names the Debian packages the program needs, apt takes it on a fresh Debian 12 (simulated), and
// unpacked into a scratch root (`dpkg-deb -x`) it holds the program, its workbook module, the
// help pages with the pictures of their windows, the shipped files, the desktop's menu entry and
// the icon; the program runs from there (app/installed_program.h), needing no library apt would
// not install with it.
#include "app/installed_program.h"
#include "support/testdb.h"

#include <QImageReader>
#include <QSet>
#include <QSettings>

#include <algorithm>

namespace {

// A desktop entry's values, read as the desktop reads them: its group [Desktop Entry].
QHash<QString, QString> DesktopEntry(const QString &file)
{
    QHash<QString, QString> values;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    bool inEntry = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(u'=') && !line.startsWith(u'#'))
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return values;
}

// The packages an `apt-get -s install` would install: its "Inst <package> (…)" lines, without
// an architecture's suffix.
QSet<QString> InstalledBySimulation(const QByteArray &apt)
{
    QSet<QString> names;
    for (const QByteArray &line : apt.split('\n'))
        if (line.startsWith("Inst "))
            names.insert(QString::fromUtf8(line.split(' ').value(1)).section(u':', 0, 0));
    return names;
}

// The shared objects (*.so, *.so.N) a process maps, read from its /proc/<pid>/maps, outside
// `root`.
QStringList MappedLibraries(const QByteArray &maps, const QString &root)
{
    static const QRegularExpression sharedObject(QStringLiteral("\\.so(\\.[0-9.]+)?$"));
    QStringList files;
    for (const QByteArray &line : maps.split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0)
            continue;
        const QString file = QString::fromUtf8(line.mid(slash + 1).trimmed());
        if (!file.startsWith(root + u'/') && file.contains(sharedObject) && !files.contains(file))
            files << file;
    }
    return files;
}

// The Debian packages that hold each file, by `dpkg-query -S`. On a merged /usr a library the
// process maps as /usr/lib/… may be listed by its package as /lib/…, so both are asked.
QHash<QString, QStringList> PackagesOf(const QStringList &files)
{
    QStringList asked;
    for (const QString &file : files) {
        asked << file;
        if (file.startsWith(QStringLiteral("/usr/")))
            asked << file.mid(4);
    }
    QHash<QString, QStringList> owners;
    for (const QByteArray &raw : installed::RunTool(QStringLiteral("dpkg-query"), QStringList{QStringLiteral("-S")} + asked).split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype colon = line.indexOf(QStringLiteral(": /"));
        if (colon < 0 || line.startsWith(QStringLiteral("diversion ")))
            continue;
        const QString path = line.mid(colon + 2);
        const QString file = files.contains(path) ? path : QStringLiteral("/usr") + path;
        for (const QString &package : line.left(colon).split(QStringLiteral(", ")))
            owners[file] << package.section(u':', 0, 0);
    }
    return owners;
}

TEST(InstalledPackage, BuiltFromTheTreeItUnpacksIntoAScratchRootAndRunsFromThereUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    // The package.
    const QString out = work.filePath(QStringLiteral("package"));
    int code = -1;
    const QByteArray built = installed::RunTool(QStringLiteral(VANTOR_CPACK),
                                                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                                 installed::kBuildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out},
                                                &code);
    ASSERT_EQ(code, 0) << built.constData();
    const QStringList debs = QDir(out).entryList({QStringLiteral("vantor_*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << built.constData();
    const QString deb = out + u'/' + debs.first();
    EXPECT_TRUE(debs.first().startsWith(QStringLiteral("vantor_" VANTOR_PACKAGE_VERSION "_"))) << qPrintable(debs.first());

    // What it names: the libraries of Qt 6, QScintilla, QuaZip and libpq, and the client tools
    // whose pg_dump and pg_restore the backup and restore windows run.
    const QString depends = QString::fromUtf8(installed::RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}));
    QStringList named;
    for (const QString &d : depends.split(u',', Qt::SkipEmptyParts))
        named << d.trimmed().section(u' ', 0, 0);
    for (const char *needed : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6", "libqt6xml6",
                               "libqscintilla2-qt6-15", "libquazip1-qt6-1", "libpq5", "postgresql-client", "qt6-qpa-plugins",
                               "libqt6svg6", "breeze-icon-theme", "fonts-noto-cjk"})
        EXPECT_TRUE(named.contains(QLatin1String(needed))) << needed << " is not named: " << qPrintable(depends);
    // apt takes it on a fresh Debian 12: a simulation (nothing is installed) against an empty
    // list of installed packages, which names every package apt would install with it.
    const QString noneInstalled = work.filePath(QStringLiteral("dpkg-status"));
    ASSERT_TRUE(QFile(noneInstalled).open(QIODevice::WriteOnly));
    const QByteArray apt = installed::RunTool(QStringLiteral("apt-get"),
                                              {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("Dir::State::status=") + noneInstalled,
                                               QStringLiteral("install"), deb},
                                              &code);
    EXPECT_EQ(code, 0) << apt.constData();
    EXPECT_TRUE(apt.contains("Inst vantor")) << apt.constData();
    const QSet<QString> fresh = InstalledBySimulation(apt);

    // Unpacked into a scratch root.
    const QString root = work.filePath(QStringLiteral("root"));
    const QByteArray unpacked = installed::RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}, &code);
    ASSERT_EQ(code, 0) << unpacked.constData();
    const QString prefix = root + QStringLiteral("/usr");
    installed::ExpectShippedFiles(prefix, true);
    // Every page with the picture of its window.
    EXPECT_GT(QDir(prefix + QStringLiteral("/share/vantor/help/pictures")).entryList({QStringLiteral("*.png")}).size(), 50);
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/vantor/help/pictures/100.png")).isFile());

    // The desktop's menu entry: valid, in the menus for development and databases, started as
    // `vantor`, with the icon below; its name and comment in Japanese.
    const QString desktop = prefix + QStringLiteral("/share/applications/vantor.desktop");
    const QByteArray valid = installed::RunTool(QStringLiteral("desktop-file-validate"), {desktop}, &code);
    EXPECT_EQ(code, 0) << valid.constData();
    const QHash<QString, QString> entry = DesktopEntry(desktop);
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("vantor"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("vantor"));
    EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("vantor"));
    const QStringList categories = entry.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    EXPECT_TRUE(categories.contains(QStringLiteral("Development")) && categories.contains(QStringLiteral("Database")))
        << qPrintable(categories.join(u';'));
    EXPECT_FALSE(entry.value(QStringLiteral("Name[ja]")).isEmpty());
    static const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
    EXPECT_TRUE(entry.value(QStringLiteral("Comment[ja]")).contains(japanese)) << qPrintable(entry.value(QStringLiteral("Comment[ja]")));
    EXPECT_TRUE(entry.value(QStringLiteral("GenericName[ja]")).contains(japanese));
    QImageReader icon(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/vantor.svg"));
    icon.setScaledSize(QSize(48, 48));
    EXPECT_FALSE(icon.read().isNull()) << qPrintable(icon.errorString());

    // The program of the scratch root. Every shared library and plug-in it maps besides its own
    // belongs to a package that apt installs with it on a fresh Debian 12.
    QByteArray mapped;
    installed::RunsFromItsPrefix(prefix, work, &mapped);
    const QStringList libraries = MappedLibraries(mapped, root);
    EXPECT_GT(libraries.size(), 10) << mapped.constData();
    const QHash<QString, QStringList> owners = PackagesOf(libraries);
    for (const QString &library : libraries) {
        const QStringList of = owners.value(library);
        EXPECT_FALSE(of.isEmpty()) << qPrintable(library) << " belongs to no Debian package";
        if (!of.isEmpty())
            EXPECT_TRUE(std::any_of(of.begin(), of.end(), [&](const QString &p) { return fresh.contains(p); }))
                << qPrintable(library) << " of " << qPrintable(of.join(QStringLiteral(", ")))
                << " is not installed with the package on a fresh system";
    }
}

} // namespace
