#include "app/theme_icon_cache.h"

#include "platform/file_write.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>

#include <cstring>
#include <sys/stat.h>

namespace {

// The file's first bytes; a change of the layout below changes the last one.
constexpr char kMagic[8] = {'V', 'N', 'T', 'I', 'C', 'O', 'N', '\x01'};
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

// What identifies a file or folder as it is now: modification time to the nanosecond, size
// and inode (a package that replaces a file gives it a new inode, whatever time it sets);
// "-" for one that is not there.
QByteArray FileStamp(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("-");
    return QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ' '
           + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(quint64(st.st_ino));
}

// What a theme's index.theme says of the theme: the themes it inherits from and its icon
// folders (the [Icon Theme] section's Inherits, Directories and ScaledDirectories).
struct TThemeIndex {
    bool Found = false;
    QStringList Inherits;
    QStringList Folders;
};

TThemeIndex ReadThemeIndex(const QString &dir)
{
    TThemeIndex index;
    QFile file(dir + QStringLiteral("/index.theme"));
    if (!file.open(QIODevice::ReadOnly))
        return index;
    index.Found = true;
    bool inSection = false;
    // The section comes first; the folders' own sections after it are not read.
    const QByteArray text = file.readAll();
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArray line = text.mid(at, end - at).trimmed();
        at = end + 1;
        if (line.startsWith('[')) {
            if (inSection)
                break;
            inSection = line == "[Icon Theme]";
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        QStringList *list = key == "Inherits" ? &index.Inherits
                            : key == "Directories" || key == "ScaledDirectories" ? &index.Folders
                                                                                  : nullptr;
        if (!list)
            continue;
        for (const QByteArray &item : line.mid(eq + 1).split(','))
            if (!item.trimmed().isEmpty())
                *list << QString::fromUtf8(item.trimmed());
    }
    return index;
}

// Pictures are stored as their pixels alone: formats that need a colour table are not.
bool HasColorTable(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

} // namespace

TThemeIconCache &TThemeIconCache::Instance()
{
    static TThemeIconCache cache;
    return cache;
}

void TThemeIconCache::ApplicationEnds()
{
    // What is new is written, and the pictures go with the application that made them.
    TThemeIconCache &cache = Instance();
    cache.Save();
    cache.Open(QString());
}

TThemeIconCache::~TThemeIconCache()
{
    Close();
}

QByteArray TThemeIconCache::ThemeStamp()
{
    QByteArray s;
    s += "qt " + QByteArray(qVersion()) + '\n';
    s += "theme " + QIcon::themeName().toUtf8() + '\n';
    s += "fallback theme " + QIcon::fallbackThemeName().toUtf8() + '\n';
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    const QByteArray program = FileStamp(QCoreApplication::applicationFilePath());
    // A folder of the program's resources is part of the program.
    auto folderStamp = [&](const QString &path) { return path.startsWith(QLatin1Char(':')) ? program : FileStamp(path); };
    for (const QString &path : searchPaths)
        s += "search " + path.toUtf8() + ' ' + folderStamp(path) + '\n';
    for (const QString &path : fallbackPaths)
        s += "fallback " + path.toUtf8() + ' ' + folderStamp(path) + '\n';
    // The theme, every theme it inherits from (as the first index.theme of the search path
    // names them), the fallback theme and hicolor, which the theme loader always adds last.
    // Each of them in every search folder: the folder, its index.theme and icon-theme.cache.
    // A folder with an icon cache is stamped by it: the cache is the theme's index of its
    // files, rebuilt whenever a package or a desktop tool changes them; the icon folders of
    // one without (a theme the user keeps at home) are stamped one by one.
    QStringList themes{QIcon::themeName()};
    for (int i = 0; i < themes.size(); ++i) {
        QStringList dirs;
        for (const QString &path : searchPaths)
            if (!path.startsWith(QLatin1Char(':')))
                dirs << path + QLatin1Char('/') + themes.at(i);
        // The theme's own index: the first of the search path (its parents and folders).
        TThemeIndex first;
        for (const QString &dir : dirs)
            if ((first = ReadThemeIndex(dir)).Found)
                break;
        for (const QString &parent : first.Inherits)
            if (!themes.contains(parent))
                themes << parent;
        for (const QString &dir : dirs) {
            const QByteArray cacheStamp = FileStamp(dir + QStringLiteral("/icon-theme.cache"));
            const QByteArray dirStamp = FileStamp(dir);
            s += "dir " + dir.toUtf8() + ' ' + dirStamp + ' ' + FileStamp(dir + QStringLiteral("/index.theme")) + ' '
                 + cacheStamp + '\n';
            if (cacheStamp != "-" || dirStamp == "-")
                continue;
            TThemeIndex own = ReadThemeIndex(dir);
            for (const QString &folder : own.Found ? own.Folders : first.Folders)
                s += "folder " + folder.toUtf8() + ' ' + FileStamp(dir + QLatin1Char('/') + folder) + '\n';
        }
        if (i == themes.size() - 1)
            for (const QString &last : {QIcon::fallbackThemeName(), QStringLiteral("hicolor")})
                if (!last.isEmpty() && !themes.contains(last))
                    themes << last;
    }
    // The modules that render the icons' files (SVG).
    const QString engines = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/iconengines");
    s += "engines " + FileStamp(engines) + '\n';
    const QStringList modules = QDir(engines).entryList(QDir::Files, QDir::Name);
    for (const QString &module : modules)
        s += "engine " + module.toUtf8() + ' ' + FileStamp(engines + QLatin1Char('/') + module) + '\n';
    return s;
}

void TThemeIconCache::Open(const QString &path)
{
    if (FDirty)
        Save();
    Close();
    FPresence.clear();
    FStored.clear();
    FActualSizes.clear();
    FPixmaps.clear();
    FNew.clear();
    FDirty = false;
    FPath = path;
    FStamp.clear();
    if (!FPath.isEmpty() && !FEndHooked) {
        FEndHooked = true;
        qAddPostRoutine(&TThemeIconCache::ApplicationEnds);
    }
    if (!FPath.isEmpty()) {
        FStamp = ThemeStamp();
        Load();
    }
}

void TThemeIconCache::Close()
{
    if (FFile) {
        if (FMap)
            FFile->unmap(const_cast<uchar *>(FMap));
        delete FFile;
    }
    FFile = nullptr;
    FMap = nullptr;
    FMapSize = 0;
}

void TThemeIconCache::Load()
{
    auto file = std::make_unique<QFile>(FPath);
    if (!file->open(QIODevice::ReadOnly))
        return;
    const qint64 size = file->size();
    if (size < qint64(sizeof kMagic) + 4)
        return;
    const uchar *map = file->map(0, size);
    if (!map || memcmp(map, kMagic, sizeof kMagic) != 0)
        return;
    quint32 indexLength = 0;
    memcpy(&indexLength, map + sizeof kMagic, 4);
    const qint64 dataStart = qint64(sizeof kMagic) + 4 + indexLength;
    if (dataStart > size)
        return;
    const QByteArray index = QByteArray::fromRawData(reinterpret_cast<const char *>(map) + sizeof kMagic + 4, indexLength);
    QDataStream in(index);
    in.setVersion(kStreamVersion);
    QByteArray stamp;
    in >> stamp;
    if (in.status() != QDataStream::Ok || stamp != FStamp)
        return;
    quint32 names = 0;
    in >> names;
    QHash<QString, bool> presence;
    for (quint32 i = 0; i < names && in.status() == QDataStream::Ok; ++i) {
        QString name;
        bool present = false;
        in >> name >> present;
        presence.insert(name, present);
    }
    quint32 sizes = 0;
    in >> sizes;
    QHash<TKey, QSize> actualSizes;
    for (quint32 i = 0; i < sizes && in.status() == QDataStream::Ok; ++i) {
        TKey k;
        QSize answer;
        in >> k >> answer;
        actualSizes.insert(k, answer);
    }
    quint32 pictures = 0;
    in >> pictures;
    QHash<TKey, TStored> stored;
    for (quint32 i = 0; i < pictures && in.status() == QDataStream::Ok; ++i) {
        TKey k;
        TStored s;
        in >> k >> s.Width >> s.Height >> s.BytesPerLine >> s.Format >> s.Dpr >> s.Offset >> s.Check;
        const int format = s.Format, pw = s.Width, ph = s.Height, bpl = s.BytesPerLine;
        const auto fmt = QImage::Format(format);
        const bool sane = format > QImage::Format_Invalid && format < QImage::NImageFormats && !HasColorTable(fmt)
                          && pw > 0 && ph > 0
                          && bpl > 0 && qint64(bpl) * 8 >= qint64(pw) * QImage::toPixelFormat(fmt).bitsPerPixel()
                          && s.Dpr > 0 && s.Offset >= dataStart && s.Offset + qint64(bpl) * ph <= size;
        if (!sane)
            return;
        stored.insert(k, s);
    }
    if (in.status() != QDataStream::Ok)
        return;
    FFile = file.release();
    FMap = map;
    FMapSize = size;
    FPresence = std::move(presence);
    FActualSizes = std::move(actualSizes);
    FStored = std::move(stored);
}

TThemeIconCache::TKey TThemeIconCache::KeyOf(const QString &name, const QSize &size, qreal scale, QIcon::State state)
{
    return TKey{name, size.width(), size.height(), qRound64(scale * 1000), int(state)};
}

std::optional<bool> TThemeIconCache::KnownPresence(const QString &name) const
{
    auto it = FPresence.constFind(name);
    if (it == FPresence.constEnd())
        return std::nullopt;
    return *it;
}

bool TThemeIconCache::HasThemeIcon(const QString &name)
{
    if (!IsOpen())
        return QIcon::hasThemeIcon(name);
    if (const std::optional<bool> known = KnownPresence(name))
        return *known;
    const bool present = QIcon::hasThemeIcon(name);
    FPresence.insert(name, present);
    ScheduleSave();
    return present;
}

std::optional<QSize> TThemeIconCache::FindActualSize(const QString &name, const QSize &size, QIcon::State state) const
{
    auto it = FActualSizes.constFind(KeyOf(name, size, 1.0, state));
    if (it == FActualSizes.constEnd())
        return std::nullopt;
    return *it;
}

void TThemeIconCache::StoreActualSize(const QString &name, const QSize &size, QIcon::State state, const QSize &answer)
{
    if (!IsOpen())
        return;
    FActualSizes.insert(KeyOf(name, size, 1.0, state), answer);
    ScheduleSave();
}

QImage TThemeIconCache::StoredImage(const TStored &s) const
{
    const qint64 length = qint64(s.BytesPerLine) * s.Height;
    const char *data = reinterpret_cast<const char *>(FMap) + s.Offset;
    if (qChecksum(QByteArrayView(data, length)) != s.Check)
        return {};
    // A copy: the picture outlives the mapping when the file is opened again.
    QImage image(reinterpret_cast<const uchar *>(data), s.Width, s.Height, s.BytesPerLine, QImage::Format(s.Format));
    image = image.copy();
    image.setDevicePixelRatio(s.Dpr);
    return image;
}

QPixmap TThemeIconCache::Find(const QString &name, const QSize &size, qreal scale, QIcon::State state)
{
    if (!IsOpen())
        return {};
    const TKey key = KeyOf(name, size, scale, state);
    auto held = FPixmaps.constFind(key);
    if (held != FPixmaps.constEnd())
        return *held;
    auto it = FStored.constFind(key);
    if (it == FStored.constEnd())
        return {};
    const QImage image = StoredImage(*it);
    if (image.isNull()) {
        // Damaged: rendered again and the file rewritten.
        FStored.remove(key);
        return {};
    }
    QPixmap pixmap = QPixmap::fromImage(image, Qt::NoFormatConversion);
    pixmap.setDevicePixelRatio(image.devicePixelRatio());
    FPixmaps.insert(key, pixmap);
    return pixmap;
}

void TThemeIconCache::Store(const QString &name, const QSize &size, qreal scale, QIcon::State state, const QPixmap &pixmap)
{
    if (!IsOpen() || pixmap.isNull())
        return;
    const TKey key = KeyOf(name, size, scale, state);
    FPixmaps.insert(key, pixmap);
    QImage image = pixmap.toImage();
    if (HasColorTable(image.format()))
        return;
    image.setDevicePixelRatio(pixmap.devicePixelRatio());
    FNew.insert(key, image);
    FPresence.insert(name, true);
    ScheduleSave();
}

void TThemeIconCache::ScheduleSave()
{
    FDirty = true;
    if (FSaveScheduled || !QCoreApplication::instance())
        return;
    FSaveScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        FSaveScheduled = false;
        Save();
    });
}

bool TThemeIconCache::Save()
{
    if (!IsOpen() || !FDirty)
        return true;
    // The pictures of the file as it was and those of this run, written whole.
    struct TOut {
        TKey Key;
        QImage Image;
    };
    QList<TOut> pictures;
    for (auto it = FStored.constBegin(); it != FStored.constEnd(); ++it)
        if (!FNew.contains(it.key())) {
            const QImage image = StoredImage(*it);
            if (!image.isNull())
                pictures.append({it.key(), image});
        }
    for (auto it = FNew.constBegin(); it != FNew.constEnd(); ++it)
        pictures.append({it.key(), *it});

    // The index first, with the pictures' offsets counted from the end of the index.
    auto writeIndex = [&](qint64 dataStart) {
        QByteArray index;
        QDataStream out(&index, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << FStamp << quint32(FPresence.size());
        for (auto it = FPresence.constBegin(); it != FPresence.constEnd(); ++it)
            out << it.key() << it.value();
        out << quint32(FActualSizes.size());
        for (auto it = FActualSizes.constBegin(); it != FActualSizes.constEnd(); ++it)
            out << it.key() << it.value();
        out << quint32(pictures.size());
        qint64 offset = dataStart;
        for (const TOut &p : pictures) {
            const qint64 length = p.Image.sizeInBytes();
            out << p.Key << qint32(p.Image.width()) << qint32(p.Image.height()) << qint32(p.Image.bytesPerLine())
                << qint32(p.Image.format()) << double(p.Image.devicePixelRatio()) << offset
                << qChecksum(QByteArrayView(reinterpret_cast<const char *>(p.Image.constBits()), length));
            offset += length;
        }
        return index;
    };
    // The index's length does not depend on the offsets' values (fixed-size numbers).
    const QByteArray probe = writeIndex(0);
    const qint64 dataStart = qint64(sizeof kMagic) + 4 + probe.size();
    const QByteArray index = writeIndex(dataStart);
    QByteArray bytes(kMagic, sizeof kMagic);
    const quint32 indexLength = quint32(index.size());
    bytes.append(reinterpret_cast<const char *>(&indexLength), 4);
    bytes += index;
    for (const TOut &p : pictures)
        bytes.append(reinterpret_cast<const char *>(p.Image.constBits()), p.Image.sizeInBytes());

    const QString folder = QFileInfo(FPath).absolutePath();
    QString reason;
    if (!MakePrivateFolder(folder) || !SaveFileBytes(FPath, bytes, TFileAccess::Private, &reason))
        return false;
    FDirty = false;
    return true;
}
