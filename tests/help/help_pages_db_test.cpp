// F1 in every window of the program, opened on the route a user takes (help_windows.h): the
// help window shows the window's own page, the page holds the picture of the window that the
// build made (help.Pictures runs first), and it names every button the window shows by its
// caption, as the window shows it.
#include "help/help_windows.h"

#include "controls/kdhelpwindow.h"
#include "controls/kdhhelp.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

class HelpPagesTest : public helpwalk::HelpWalk
{
protected:
    // F1 where the focus is in AWindow (on a control of its own: the main window's database
    // box, inside any other window the control it gives the focus to).
    void PressF1(QWidget *AWindow)
    {
        QWidget *focus = QApplication::focusWidget();
        const bool inside = focus && (focus == AWindow || AWindow->isAncestorOf(focus));
        if (AWindow == Main) {
            focus = Main->cmbDBName;
        } else if (!inside || (Main->ChildWindows().contains(AWindow) && qobject_cast<QMdiSubWindow *>(focus))) {
            focus = AWindow->focusWidget() ? AWindow->focusWidget() : AWindow;
        }
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
    }
};

TEST_F(HelpPagesTest, F1InEveryWindowShowsItsPageWithItsPictureNamingEveryButtonItShows)
{
    const QString folder = THTMLHelp::HelpFolder();
    ASSERT_FALSE(folder.isEmpty());
    int windows = 0;
    for (const helpwalk::TRoute &route : Routes()) {
        Visit(route, [&](QWidget *w) {
            ++windows;
            const QString page = folder + QStringLiteral("/%1.html").arg(route.Context);
            const QStringList captions = helpwalk::ButtonCaptions(w);
            PressF1(w);
            TfrmHelp *help = nullptr;
            const bool shown = WaitFor([&] {
                help = TfrmHelp::Instance();
                return help && help->isVisible() && help->txtPage->source() == QUrl::fromLocalFile(page);
            });
            ASSERT_TRUE(shown) << route.Class << ": F1 shows "
                               << (help ? help->txtPage->source().toString().toStdString() : std::string("no help")) << ", not "
                               << page.toStdString();
            const auto close = qScopeGuard([&] {
                QPointer<TfrmHelp> h = help;
                h->close();
                WaitFor([&] { return !h; });
            });
            ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
            // Its picture, as the page names it and as the help window shows it.
            if (route.OwnPage) {
                QFile file(page);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const QString picture = QStringLiteral("pictures/%1.png").arg(route.Context);
                EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("<img src=\"%1\"").arg(picture)))
                    << page.toStdString() << " shows no " << picture.toStdString();
                EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + picture).isFile()) << picture.toStdString() << " was not made";
                const QVariant image = help->txtPage->document()->resource(QTextDocument::ImageResource, QUrl(picture));
                EXPECT_FALSE(image.isNull()) << "the help window shows no " << picture.toStdString();
            }
            // Every button the window shows, by its caption (blanks of any width read as one, as
            // the page's text runs them together).
            const auto blanks = [](QString AText) { return AText.replace(QChar(0x3000), u' ').simplified(); };
            const QString text = blanks(help->txtPage->toPlainText());
            for (const QString &caption : captions)
                EXPECT_TRUE(text.contains(blanks(caption)))
                    << route.Class << ": the page " << route.Context << ".html does not name 「" << caption.toStdString() << "」";
        });
    }
    EXPECT_EQ(windows, Routes().size());
}

} // namespace
