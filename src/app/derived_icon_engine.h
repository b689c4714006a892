#pragma once
// An icon over a theme icon that renders the theme's picture once per size and derives the
// other modes (disabled, active, selected) from it with the style, as Qt's own SVG engine does.
// Qt's SVG engine parses and renders the SVG file again for every mode it is asked for: the
// tool bars are painted disabled before the logon and enabled after it, so every command's
// icon was parsed and rendered twice at each start. The pictures are the same: the normal one
// is the theme's, the others are what the style makes of it.
#include <QIcon>
#include <QIconEngine>

class TkdDerivedModesIconEngine : public QIconEngine {
public:
    explicit TkdDerivedModesIconEngine(QIcon base);

    // The theme icon `name` with its other modes derived from its normal picture.
    static QIcon FromTheme(const QString &name);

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

    QIcon FBase;
};

// The icon theme of the commands, once for the whole run: breeze from the system's icon
// folders, unless a desktop has chosen a theme.
void InstallCommandIconTheme();
