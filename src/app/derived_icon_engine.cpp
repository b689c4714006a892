#include "app/derived_icon_engine.h"

#include <QApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>

TkdDerivedModesIconEngine::TkdDerivedModesIconEngine(QIcon base)
    : FBase(std::move(base))
{
}

QIcon TkdDerivedModesIconEngine::FromTheme(const QString &name)
{
    return QIcon(new TkdDerivedModesIconEngine(QIcon::fromTheme(name)));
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
    if (derived.isNull())
        derived = normal;
    QPixmapCache::insert(cacheKey, derived);
    return derived;
}

QPixmap TkdDerivedModesIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // `size` is in device pixels; the theme icon is asked for the same picture.
    const QPixmap normal = scale > 1.0 ? FBase.pixmap((QSizeF(size) / scale).toSize(), scale, QIcon::Normal, state)
                                       : FBase.pixmap(size, 1.0, QIcon::Normal, state);
    if (mode == QIcon::Normal || normal.isNull())
        return normal;
    // The pixmap's own cache key changes whenever the theme renders it anew; the palette's
    // whenever the colours the style derives from change.
    const QString key = QStringLiteral("$vantor_icon_%1_%2_%3")
                            .arg(normal.cacheKey())
                            .arg(int(mode))
                            .arg(QGuiApplication::palette().cacheKey());
    return Derived(normal, mode, key);
}

QPixmap TkdDerivedModesIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

void TkdDerivedModesIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size() * dpr, mode, state, dpr));
}

QSize TkdDerivedModesIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State state)
{
    return FBase.actualSize(size, QIcon::Normal, state);
}

QList<QSize> TkdDerivedModesIconEngine::availableSizes(QIcon::Mode, QIcon::State state)
{
    return FBase.availableSizes(QIcon::Normal, state);
}

QString TkdDerivedModesIconEngine::iconName()
{
    return FBase.name();
}

bool TkdDerivedModesIconEngine::isNull()
{
    return FBase.isNull();
}

QString TkdDerivedModesIconEngine::key() const
{
    return QStringLiteral("TkdDerivedModesIconEngine");
}

QIconEngine *TkdDerivedModesIconEngine::clone() const
{
    return new TkdDerivedModesIconEngine(FBase);
}

void InstallCommandIconTheme()
{
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
}
