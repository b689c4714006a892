#pragma once
// An icon over a theme icon that renders the theme's picture once per size and derives the
// other modes (disabled, active, selected) from it with the style, as Qt's own SVG engine does.
// Qt's SVG engine parses and renders the SVG file again for every mode it is asked for: the
// tool bars are painted disabled before the logon and enabled after it, so every command's
// icon was parsed and rendered twice at each start. The pictures are the same: the normal one
// is the theme's, the others are what the style makes of it.
//
// The normal pictures come from the theme icon cache (theme_icon_cache.h) when it holds them:
// the theme itself is looked into, and the SVG file rendered, only for a picture the cache
// does not hold yet.
#include <QIcon>
#include <QIconEngine>

#include <functional>
#include <optional>

class TkdDerivedModesIconEngine : public QIconEngine {
public:
    explicit TkdDerivedModesIconEngine(QString name);

    // The theme icon `name` with its other modes derived from its normal picture.
    static QIcon FromTheme(const QString &name);
    // Whether the command icon theme has `name` (QIcon::hasThemeIcon, answered by the theme
    // icon cache when it knows).
    static bool HasThemeIcon(const QString &name);

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    bool isNull() override;
    QString key() const override;
    QIconEngine *clone() const override;

private:
    // `normal` in `mode`, made by the style (kept in the pixmap cache under `cacheKey`).
    QPixmap Derived(const QPixmap &normal, QIcon::Mode mode, const QString &cacheKey) const;
    // The theme's normal picture for `size` device pixels at `scale`.
    QPixmap Normal(const QSize &size, QIcon::State state, qreal scale);
    // The theme icon itself, looked up on first need.
    const QIcon &Base();
    // Whether the theme has the icon, when the cache knows it without asking the theme.
    std::optional<bool> KnownPresence() const;

    QString FName;
    std::optional<QIcon> FBase;
};

// An icon made the first time it is needed (asked for a picture, a size, its name or whether
// it is null), by `make`: for icons every tool bar and menu bar gets from the style and shows
// only when it overflows (their extension buttons), whose pictures would otherwise be loaded
// from image files at every start. Once made, the icon answers everything as `make`'s icon.
class TkdDeferredIconEngine : public QIconEngine {
public:
    explicit TkdDeferredIconEngine(std::function<QIcon()> make);

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    bool isNull() override;
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override;
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;

    // Whether the icon has been made.
    bool IsMade() const { return FIcon.has_value(); }

private:
    QIcon &Icon();

    std::function<QIcon()> FMake;
    std::optional<QIcon> FIcon;
};

// The icon theme of the commands, once for the whole run: breeze from the system's icon
// folders, unless a desktop has chosen a theme. With breeze installed here, the theme icon
// cache of the run is opened (GenericCacheLocation/vantor/theme-icons.bin); a desktop's
// theme is served by the desktop's icon engine and left without it.
void InstallCommandIconTheme();
