// Finds and loads libvantor_zip.so once, from the folders of the running program's own
// installation only: beside the program (a build folder, where every program has the module
// or a link to it beside it) or in ../lib/vantor (an installed program, docs/build-and-test.md).
// Nothing else is searched: a folder outside the installation, one another user may create,
// never gets code loaded into the program.
#include "platform/zip_module.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <mutex>

namespace wb::zip {

namespace {

const char *const FileName = "libvantor_zip.so";

struct Loaded {
    const Module *module = nullptr;
    QString error;
};

Loaded load()
{
    Loaded result;
    QStringList folders;
    // The running program's own folder (/proc/self/exe: no application object needed, and a
    // link to the program leads to where it is installed).
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty()) {
        const QDir bin = QFileInfo(self).absoluteDir();
        folders << bin.absolutePath() << QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../lib/vantor")));
    }
    QStringList reasons;
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(QLatin1String(FileName));
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: its objects' code must stay while any of them lives.
        auto *library = new QLibrary(path);
        auto *entry = reinterpret_cast<VantorZipModuleFn *>(library->resolve("vantor_zip_module"));
        if (!entry) {
            reasons << library->errorString();
            delete library;
            continue;
        }
        const Module *m = entry();
        if (!m || m->version != ModuleVersion) {
            reasons << QStringLiteral("%1: 版が合いません").arg(QDir::toNativeSeparators(path));
            library->unload();
            delete library;
            continue;
        }
        result.module = m;
        return result;
    }
    if (reasons.isEmpty())
        for (const QString &folder : folders)
            reasons << QStringLiteral("%1 にありません")
                           .arg(QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(FileName))));
    result.error = QStringLiteral("ZIP 形式を扱う部品 %1 を読み込めません(%2)。")
                       .arg(QLatin1String(FileName), reasons.join(QStringLiteral("、")));
    return result;
}

} // namespace

const Module *module(QString *error)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.module && error)
        *error = loaded.error;
    return loaded.module;
}

} // namespace wb::zip
