// Finds and loads libvantor_zip.so once: beside the running program first, then in the build
// folder the program was built in (where the tests and benchmarks, which live in folders of
// their own, find it).
#include "platform/zip_module.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <mutex>

#ifndef VANTOR_MODULE_BUILD_DIR
#define VANTOR_MODULE_BUILD_DIR ""
#endif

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
    // The running program's own folder (/proc/self/exe: no application object needed).
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty())
        folders << QFileInfo(self).absolutePath();
    const QString built = QString::fromUtf8(VANTOR_MODULE_BUILD_DIR);
    if (!built.isEmpty() && !folders.contains(built))
        folders << built;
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
