/*
 * Supplies icon pictures through two QIconEngine classes that put off costly loading until a
 * picture or property is asked for. The theme engine takes the normal picture from the shared
 * TThemeIconCache, or else from the theme, which it then stores there; pictures for other modes
 * are made from it by the application style and kept in QPixmapCache. The deferred engine runs a
 * factory function on first need and forwards requests to the icon it made.
 * InstallCommandIconTheme selects the theme and opens the cache, so it belongs before the first
 * icon is requested.
 */
#include "app/derived_icon_engine.h"

#include "app/theme_icon_cache.h"

#include <QApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>

TkdDerivedModesIconEngine::TkdDerivedModesIconEngine(QString name)
    : FName(std::move(name))
{
}

QIcon TkdDerivedModesIconEngine::FromTheme(const QString &name)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new TkdDerivedModesIconEngine(name));
}

bool TkdDerivedModesIconEngine::HasThemeIcon(const QString &name)
{
    return TThemeIconCache::Instance().HasThemeIcon(name);
}

const QIcon &TkdDerivedModesIconEngine::Base()
{
    if (!FBase)
        FBase = QIcon::fromTheme(FName);
    return *FBase;
}

// There are three answers: present, absent, or nullopt when the cache is closed or does not know.
// Callers compare with true, so both absent and unknown send them on to the theme.
std::optional<bool> TkdDerivedModesIconEngine::KnownPresence() const
{
    const TThemeIconCache &cache = TThemeIconCache::Instance();
    return cache.IsOpen() ? cache.KnownPresence(FName) : std::nullopt;
}

// Sizes here are device pixels, while QIcon::pixmap with a scale expects logical ones. For 48×48
// at scale 2 the theme is asked for 24×24 at ratio 2, which is again 48 device pixels; the cache
// key keeps the 48×48.
QPixmap TkdDerivedModesIconEngine::Normal(const QSize &size, QIcon::State state, qreal scale)
{
    TThemeIconCache &cache = TThemeIconCache::Instance();
    QPixmap normal = cache.Find(FName, size, scale, state);
    if (!normal.isNull())
        return normal;
    // `size` is in device pixels; the theme icon is asked for the same picture.
    normal = scale > 1.0 ? Base().pixmap((QSizeF(size) / scale).toSize(), scale, QIcon::Normal, state)
                         : Base().pixmap(size, 1.0, QIcon::Normal, state);
    cache.Store(FName, size, scale, state, normal);
    return normal;
}

QPixmap TkdDerivedModesIconEngine::Derived(const QPixmap &normal, QIcon::Mode mode, const QString &cacheKey) const
{
    QPixmap derived;
    if (QPixmapCache::find(cacheKey, &derived))
        return derived;
    // What Qt's icon engines do for a mode they have no picture of: the style's picture made
    // from the normal one, with the application's palette.
    QStyleOption opt(0);
    opt.palette = QGuiApplication::palette();
    derived = QApplication::style()->generatedIconPixmap(mode, normal, &opt);
    // A style that yields no picture for the mode leaves the normal one in use, and that choice is
    // cached under the same key.
    if (derived.isNull())
        derived = normal;
    QPixmapCache::insert(cacheKey, derived);
    return derived;
}

QPixmap TkdDerivedModesIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    const QPixmap normal = Normal(size, state, scale);
    // A null picture goes back as it is, so the style is never asked to derive from nothing.
    if (mode == QIcon::Normal || normal.isNull())
        return normal;
    // The pixmap's own cache key changes whenever the theme renders it anew; the palette's
    // whenever the colours the style derives from change.
    const QString key = QStringLiteral("$vantor_icon_%1_%2_%3")
                            .arg(normal.cacheKey())
                            .arg(int(mode))
                            .arg(QGuiApplication::palette().cacheKey());
    // The key also carries the mode number, so a disabled picture (mode 1) and a selected one
    // (mode 3) of the same pixmap stay apart.
    return Derived(normal, mode, key);
}

QPixmap TkdDerivedModesIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

void TkdDerivedModesIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // The picture is requested in device pixels but drawn into the logical rect: a 16×16 rect at
    // ratio 1.5 asks for 24×24, which Normal divides back to 16×16 for the theme.
    painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
}

QSize TkdDerivedModesIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State state)
{
    TThemeIconCache &cache = TThemeIconCache::Instance();
    // The mode is ignored because the other modes are derived from the normal picture; the answer
    // is stored so that the next query need not touch the theme.
    if (const std::optional<QSize> known = cache.FindActualSize(FName, size, state))
        return *known;
    const QSize answer = Base().actualSize(size, QIcon::Normal, state);
    cache.StoreActualSize(FName, size, state, answer);
    return answer;
}

QList<QSize> TkdDerivedModesIconEngine::availableSizes(QIcon::Mode, QIcon::State state)
{
    return Base().availableSizes(QIcon::Normal, state);
}

QString TkdDerivedModesIconEngine::iconName()
{
    // An icon the theme has is found under its own name. (For one it lacks, the theme may
    // offer a shorter name's icon: asked of the theme.)
    if (KnownPresence() == true)
        return FName;
    return Base().name();
}

bool TkdDerivedModesIconEngine::isNull()
{
    if (KnownPresence() == true)
        return false;
    return Base().isNull();
}

QString TkdDerivedModesIconEngine::key() const
{
    return QStringLiteral("TkdDerivedModesIconEngine");
}

QIconEngine *TkdDerivedModesIconEngine::clone() const
{
    auto *copy = new TkdDerivedModesIconEngine(FName);
    // A theme icon already looked up is shared with the copy, which saves it a second lookup.
    copy->FBase = FBase;
    return copy;
}

TkdDeferredIconEngine::TkdDeferredIconEngine(std::function<QIcon()> make)
    : FMake(std::move(make))
{
}

QIcon &TkdDeferredIconEngine::Icon()
{
    // The factory runs at most once per engine unless it throws, in which case FIcon stays empty
    // and the next request tries again.
    if (!FIcon)
        FIcon = FMake();
    return *FIcon;
}

QPixmap TkdDeferredIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // The explicit ratio 1.0 keeps QIcon from applying the application's device pixel ratio and
    // returning a larger pixmap than the size asked for.
    return Icon().pixmap(size, 1.0, mode, state);
}

QPixmap TkdDeferredIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // `size` is in device pixels.
    return scale > 1.0 ? Icon().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state)
                       : Icon().pixmap(size, 1.0, mode, state);
}

void TkdDeferredIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize TkdDeferredIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return Icon().actualSize(size, mode, state);
}

QList<QSize> TkdDeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return Icon().availableSizes(mode, state);
}

QString TkdDeferredIconEngine::iconName()
{
    return Icon().name();
}

bool TkdDeferredIconEngine::isNull()
{
    return Icon().isNull();
}

void TkdDeferredIconEngine::addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state)
{
    // Adding a picture makes the icon first, so the addition joins the factory's pictures instead
    // of replacing them.
    Icon().addPixmap(pixmap, mode, state);
}

void TkdDeferredIconEngine::addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    Icon().addFile(fileName, size, mode, state);
}

QString TkdDeferredIconEngine::key() const
{
    return QStringLiteral("TkdDeferredIconEngine");
}

QIconEngine *TkdDeferredIconEngine::clone() const
{
    auto *copy = new TkdDeferredIconEngine(FMake);
    // A copy taken before the icon is made holds only the factory and will run it for itself; one
    // taken afterwards starts with the finished icon.
    copy->FIcon = FIcon;
    return copy;
}

void InstallCommandIconTheme()
{
    // "hicolor" is only the common fallback theme, so it counts as no choice, just like an empty
    // name.
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a writable cache folder the cache is not opened here, and KnownPresence then answers
    // nullopt as long as it stays closed.
    if (!cache.isEmpty())
        TThemeIconCache::Instance().Open(cache + QStringLiteral("/vantor/theme-icons.bin"));
}
