// The pictures of the windows in the help pages, made from the program itself: each window is
// opened on its route (help_windows.h) on the offscreen platform, at the size it opens with,
// and saved as <folder>/<context>.png, the folder being VANTOR_HELP_PICTURES_DIR or the build's
// help/pictures (cmake/RuntimeFiles.cmake). ctest runs it before the tests that read the help
// pages (fixture help_pictures); scripts/help-pictures.sh runs it by hand (docs/help.md).
#include "help/help_windows.h"

#include <QDir>
#include <QPainter>
#include <QSaveFile>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace {

class HelpPictures : public helpwalk::HelpWalk
{
protected:
    // The copy of the sample the windows show is called "sample" in their titles.
    HelpPictures() { FCopyName = QStringLiteral("sample"); }
};

// The picture of a window as the user sees it: a window inside the main window with its frame
// and title bar, the main window whole, a dialog or other window of its own under a title bar
// drawn as the frames inside the main window draw theirs (the offscreen platform has no window
// manager to draw one), so that its picture shows its title too.
QImage PictureOf(QWidget *AWindow, QWidget *AMain)
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(AWindow->parentWidget()))
        return frame->grab().toImage();
    const QImage body = AWindow->grab().toImage();
    if (AWindow == AMain || !AWindow->isWindow())
        return body;
    QStyleOptionTitleBar bar;
    bar.initFrom(AWindow);
    bar.text = AWindow->windowTitle();
    bar.icon = AWindow->windowIcon();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    bar.titleBarState = Qt::WindowActive;
    bar.state |= QStyle::State_Active;
    bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarCloseButton;
    QStyle *style = AWindow->style();
    const int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, AWindow);
    bar.rect = QRect(0, 0, body.width() / body.devicePixelRatio(), height);
    QImage picture(body.width(), body.height() + int(height * body.devicePixelRatio()), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(body.devicePixelRatio());
    picture.fill(AWindow->palette().window().color());
    QPainter painter(&picture);
    style->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, AWindow);
    painter.drawImage(QPoint(0, height), body);
    return picture;
}

bool SavePicture(const QImage &APicture, const QString &AFile)
{
    QSaveFile file(AFile);
    return file.open(QIODevice::WriteOnly) && APicture.save(&file, "PNG") && file.commit();
}

TEST_F(HelpPictures, EveryWindowAtItsFirstSize)
{
    QString folder = qEnvironmentVariable("VANTOR_HELP_PICTURES_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral(VANTOR_HELP_PICTURES);
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    // Only some windows, by their pages' numbers (scripts/help-pictures.sh 51600 10200).
    QStringList only = qEnvironmentVariable("VANTOR_HELP_PICTURES_ONLY").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int saved = 0;
    for (const helpwalk::TRoute &route : Routes()) {
        if (!route.OwnPage || (!only.isEmpty() && !only.contains(QString::number(route.Context))))
            continue;
        Visit(route, [&](QWidget *w) {
            const QImage picture = PictureOf(w, Main);
            ASSERT_FALSE(picture.isNull()) << route.Class;
            const QString file = folder + QStringLiteral("/%1.png").arg(route.Context);
            EXPECT_TRUE(SavePicture(picture, file)) << file.toStdString();
            ++saved;
        });
    }
    std::cout << saved << " pictures in " << folder.toStdString() << std::endl;
}

} // namespace
