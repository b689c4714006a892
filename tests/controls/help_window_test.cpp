// The help window's ブラウザで開く when the desktop has no program that opens the page.
#include "controls/kdhelpwindow.h"
#include "controls/kdhhelp.h"
#include "core/kdsub_msg.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// ブラウザで開く clicked where the desktop finds no browser (the test platform opens no
// address): the box says that no browser was found, naming the page, which stays shown in the
// window. Before, it said "ヘルプを表示できません。" of a page that was showing.
TEST(HelpWindowTest, OpenInBrowserWithoutABrowserSaysNoBrowserWasFound)
{
    const QString folder = THTMLHelp::HelpFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QUrl page = QUrl::fromLocalFile(folder + QStringLiteral("/index.html"));
    TfrmHelp *help = TfrmHelp::ShowPage(page);
    ASSERT_NE(help, nullptr);
    QList<MessageBoxRequest> boxes;
    const MessageBoxHook old = SetMessageBoxHook([&](MessageBoxRequest &r) {
        boxes << r;
        return IDOK;
    });
    QToolButton *button = nullptr;
    for (QToolBar *bar : help->findChildren<QToolBar *>())
        if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(help->actBrowser)))
            button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    SetMessageBoxHook(old);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text, QStringLiteral("このページを開くブラウザが見つかりませんでした。\r\n")
                                      + QDir::toNativeSeparators(page.toLocalFile()));
    EXPECT_EQ(boxes.first().flags & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(help->txtPage->source(), page);
    help->close();
}

} // namespace
