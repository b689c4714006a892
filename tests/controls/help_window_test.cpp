// The help window's ブラウザで開く when the desktop has no program that opens the page.
#include "controls/help_search.h"
#include "controls/kdhelpwindow.h"
#include "controls/kdhhelp.h"
#include "core/kdsub_msg.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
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

namespace {

// A help folder of the test's own, named by VANTOR_HELP_DIR while the object lives.
class HelpFolderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FOld = qgetenv("VANTOR_HELP_DIR");
        qputenv("VANTOR_HELP_DIR", FDir.path().toLocal8Bit());
        Page(QStringLiteral("index.html"), QStringLiteral("目次"), QStringLiteral("<p>各ページへのリンク</p>"));
    }
    void TearDown() override
    {
        if (TfrmHelp *h = TfrmHelp::Instance())
            delete h;
        if (FOld.isNull())
            qunsetenv("VANTOR_HELP_DIR");
        else
            qputenv("VANTOR_HELP_DIR", FOld);
    }
    QString Page(const QString &AFile, const QString &ATitle, const QString &ABody)
    {
        const QString path = FDir.filePath(AFile);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
                               "<body><h1>%1</h1>%2</body></html>\n")
                    .arg(ATitle, ABody)
                    .toUtf8());
        return path;
    }
    QTemporaryDir FDir;
    QByteArray FOld;
};

QStringList Titles(const QList<THelpHit> &AHits)
{
    QStringList t;
    for (const THelpHit &h : AHits)
        t << h.Title;
    return t;
}

// Every word must be on a page; words are found whatever their width and case; a word in the
// title ranks the page first; tags and the title are not the page's text; other files and
// pages past the size bound are not read.
TEST_F(HelpFolderFixture, SearchFindsThePagesHoldingEveryWordWhateverItsWidthAndCase)
{
    Page(QStringLiteral("30100.html"), QStringLiteral("SQL実行"), QStringLiteral("<p>SQL文を実行します。結果は下の表に出ます。</p>"));
    Page(QStringLiteral("51600.html"), QStringLiteral("インデックスアドバイザ"),
         QStringLiteral("<p>ＳＱＬ文を解析して、作るべきインデックスを提案します。<a href=\"30100.html\">SQL実行</a></p>"));
    Page(QStringLiteral("41400.html"), QStringLiteral("バックアップ"), QStringLiteral("<p>pg_dump でバックアップを作ります。</p>"));
    QFile other(FDir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("SQL インデックス");
    other.close();
    QFile large(FDir.filePath(QStringLiteral("99999.html")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(QByteArray("<html><head><title>大きなページ</title></head><body>SQL ") + QByteArray(3 * 1024 * 1024, 'x'));
    large.close();

    const QString folder = THTMLHelp::HelpFolder();
    EXPECT_EQ(Titles(SearchHelpPages(folder, QStringLiteral("sql"))), QStringList({QStringLiteral("SQL実行"), QStringLiteral("インデックスアドバイザ")}));
    EXPECT_EQ(Titles(SearchHelpPages(folder, QStringLiteral("ＳＱＬ　インデックス"))), QStringList{QStringLiteral("インデックスアドバイザ")});
    EXPECT_EQ(Titles(SearchHelpPages(folder, QStringLiteral("インデックス PG_DUMP"))), QStringList());
    EXPECT_EQ(Titles(SearchHelpPages(folder, QStringLiteral("pg_dump"))), QStringList{QStringLiteral("バックアップ")});
    // Markup is no text: "href" and "h1" are found nowhere.
    EXPECT_TRUE(SearchHelpPages(folder, QStringLiteral("href")).isEmpty());
    EXPECT_TRUE(SearchHelpPages(folder, QStringLiteral("  ")).isEmpty());
    const QList<THelpHit> hits = SearchHelpPages(folder, QStringLiteral("作るべき"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_TRUE(hits.first().Excerpt.contains(QStringLiteral("作るべきインデックスを提案します"))) << hits.first().Excerpt.toStdString();
    // The excerpt shows the word also behind characters whose folded form is longer (… is
    // "..."), deep in a long page; half-width kana find full-width ones.
    Page(QStringLiteral("30200.html"), QStringLiteral("スクリプト実行"),
         QStringLiteral("<p>%1 最後にコミットします。</p>").arg(QString(200, QChar(0x2026))));
    const QList<THelpHit> far = SearchHelpPages(folder, QStringLiteral("ｺﾐｯﾄ"));
    ASSERT_EQ(far.size(), 1);
    EXPECT_TRUE(far.first().Excerpt.contains(QStringLiteral("最後にコミットします。"))) << far.first().Excerpt.toStdString();
}

// The search box of the help window: Enter shows the page of the hits, whose links open the
// pages in the window; 戻る comes back to the hits; a search's page is not handed to a browser.
TEST_F(HelpFolderFixture, TheSearchBoxListsThePagesAndTheirLinksOpenThem)
{
    const QString sql = Page(QStringLiteral("30100.html"), QStringLiteral("SQL実行"), QStringLiteral("<p>SQL文を実行します。</p>"));
    Page(QStringLiteral("41400.html"), QStringLiteral("バックアップ"), QStringLiteral("<p>pg_dump でバックアップを作ります。</p>"));
    TfrmHelp *help = TfrmHelp::ShowPage(QUrl::fromLocalFile(FDir.filePath(QStringLiteral("index.html"))));
    ASSERT_NE(help, nullptr);
    QApplication::setActiveWindow(help);
    help->txtPage->setFocus();
    QTest::keyClick(help->txtPage, Qt::Key_S, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), help->edtSearch);
    help->edtSearch->insert(QStringLiteral("実行"));
    QTest::keyClick(help->edtSearch, Qt::Key_Return);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("ヘルプ - 検索: 実行"));
    EXPECT_TRUE(help->txtPage->toPlainText().contains(QStringLiteral("1 ページが見つかりました。")));
    EXPECT_FALSE(help->actBrowser->isEnabled());
    // The link to the page, as a click on it opens it.
    const QString html = help->txtPage->toHtml();
    EXPECT_TRUE(html.contains(QUrl::fromLocalFile(sql).toString(QUrl::FullyEncoded))) << html.toStdString();
    help->txtPage->setSource(QUrl::fromLocalFile(sql));
    EXPECT_EQ(help->windowTitle(), QStringLiteral("ヘルプ - SQL実行"));
    EXPECT_TRUE(help->actBrowser->isEnabled());
    help->actBack->trigger();
    EXPECT_EQ(help->windowTitle(), QStringLiteral("ヘルプ - 検索: 実行"));
    // No page holds the word: the page says so.
    help->edtSearch->setText(QStringLiteral("存在しない語"));
    QTest::keyClick(help->edtSearch, Qt::Key_Return);
    EXPECT_TRUE(help->txtPage->toPlainText().contains(QStringLiteral("「存在しない語」を含むページは見つかりませんでした。")));
}

} // namespace
