// The status bar keeps the texts the windows write, whatever the actions' hints say.
#include "controls/kdstsbar.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusTipEvent>
#include <QTest>
#include <gtest/gtest.h>

TEST(StatusBar, PanelsHoldTheirTextsAndIgnoreActionHints)
{
    QMainWindow window;
    auto *bar = new TkdStatusBar(&window);
    window.setStatusBar(bar);
    bar->AddPanel(100, Qt::AlignRight | Qt::AlignVCenter);
    bar->AddPanel(20, Qt::AlignCenter);
    bar->AddPanel(0);
    ASSERT_EQ(bar->PanelCount(), 3);
    bar->SetPanelText(2, QStringLiteral("12個のオブジェクトがあります。"));

    window.show();
    // A hint reaches the bar through the main window (a hovered action) or directly.
    QStatusTipEvent viaWindow(QStringLiteral("データベースにログオンします"));
    QApplication::sendEvent(&window, &viaWindow);
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    QStatusTipEvent direct(QStringLiteral("接続を切断します"));
    QApplication::sendEvent(bar, &direct);
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    bar->showMessage(QStringLiteral("一時メッセージ"));
    EXPECT_TRUE(bar->currentMessage().isEmpty());

    EXPECT_EQ(bar->PanelText(2), QStringLiteral("12個のオブジェクトがあります。"));
    EXPECT_TRUE(bar->Panel(2)->isVisible());
    EXPECT_EQ(bar->Panel(0)->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(bar->PanelText(7), QString());
    bar->SetPanelText(7, QStringLiteral("x")); // out of range: ignored, no crash
}

namespace {
// Counts the layout requests that reach a widget.
class LayoutRequestCounter : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::LayoutRequest)
            ++Count;
        return false;
    }
};
} // namespace

// The stretching panel's text follows the work several times a second: a new text repaints the
// panel and lays out neither the bar nor the main window, and a text longer than the room is
// cut at the panel's edge instead of widening the window.
TEST(StatusBar, ANewTextOfTheStretchingPanelLaysNothingOut)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto *bar = new TkdStatusBar(&window);
    window.setStatusBar(bar);
    bar->AddPanel(100, Qt::AlignRight | Qt::AlignVCenter);
    bar->AddPanel(20, Qt::AlignCenter);
    bar->AddPanel(0);
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QSize minimum = window.minimumSizeHint();
    const int barHeight = bar->height();
    QLabel *panel = bar->Panel(2);
    // The panel takes the room the fixed panels leave.
    EXPECT_GT(panel->width(), 500 - 100 - 20 - 60);

    LayoutRequestCounter windowRequests, barRequests;
    window.installEventFilter(&windowRequests);
    bar->installEventFilter(&barRequests);
    for (int i = 0; i < 20; ++i) {
        bar->SetPanelText(2, QString::number(i * 997) + QStringLiteral(" / 10000 件目を実行中です。"));
        panel->repaint();
        QCoreApplication::processEvents();
    }
    bar->SetPanelText(2, QString(400, QChar(0x6f22)));
    QCoreApplication::processEvents();
    EXPECT_EQ(windowRequests.Count, 0);
    EXPECT_EQ(barRequests.Count, 0);
    EXPECT_EQ(window.minimumSizeHint(), minimum);
    EXPECT_EQ(bar->height(), barHeight);
    EXPECT_EQ(bar->PanelText(2), QString(400, QChar(0x6f22)));

    // The panel follows the window's width.
    window.resize(700, 300);
    QTRY_COMPARE(panel->width(), panel->parentWidget()->width());
    EXPECT_GT(panel->width(), 700 - 100 - 20 - 60);
    window.removeEventFilter(&windowRequests);
    bar->removeEventFilter(&barRequests);
}
