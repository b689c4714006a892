// The help pages as a whole: the contents page leads to every page, every link between pages
// leads to a page that exists, and each page has its title as its heading and shows the
// picture of its own window (the pictures themselves are checked by the F1 test, which runs
// after the build has made them); each window's page teaches its window.
#include "controls/kdhhelp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString Read(const QString &AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Captured(const QString &AHtml, const char *APattern)
{
    const QRegularExpression re(QString::fromUtf8(APattern), QRegularExpression::DotMatchesEverythingOption);
    return re.match(AHtml).captured(1).trimmed();
}

TEST(HelpPages, TheContentsLeadToEveryPageAndEveryLinkLeadsToAPageWithItsTitleAndPicture)
{
    const QString folder = THTMLHelp::HelpFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QStringList pages = QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    ASSERT_GT(pages.size(), 50);
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    const QString contents = Read(folder + QStringLiteral("/index.html"));
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString html = Read(folder + u'/' + page);
        ASSERT_FALSE(html.isEmpty());
        if (page != QLatin1String("index.html"))
            EXPECT_TRUE(contents.contains(QStringLiteral("href=\"%1\"").arg(page))) << "the contents do not lead to it";
        // Its title is its heading, which the help window shows in its own title.
        const QString title = Captured(html, "<title>(.*?)</title>");
        EXPECT_FALSE(title.isEmpty());
        EXPECT_EQ(Captured(html, "<h1>(.*?)</h1>"), title);
        EXPECT_TRUE(html.contains(QLatin1String("<link rel=\"stylesheet\" type=\"text/css\" href=\"help.css\">")));
        // Every link to another page leads to one that exists.
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1).section(u'#', 0, 0);
            if (target.isEmpty() || target.contains(u':'))
                continue;
            EXPECT_TRUE(QFileInfo::exists(folder + u'/' + target)) << "the link to " << target.toStdString() << " leads nowhere";
        }
        // A window's page shows the picture of its own window, under its own number.
        if (page != QLatin1String("index.html")) {
            const QString number = QFileInfo(page).completeBaseName();
            EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"pictures/%1.png\"").arg(number)));
            EXPECT_EQ(html.count(QLatin1String("<img ")), 1);
        }
    }
}

// A window's page is its manual, not a line naming the window: it says how to open the window,
// what each of its parts does, its keys, a task step by step and where to read on, each under
// its heading, and holds some hundreds of characters of text (the shortest page, of a dialog
// with a list and two buttons, holds about 380).
TEST(HelpPages, EveryWindowsPageTeachesItsWindow)
{
    const QString folder = THTMLHelp::HelpFolder();
    ASSERT_FALSE(folder.isEmpty());
    static const QRegularExpression tag(QStringLiteral("<[^>]*>")), blanks(QStringLiteral("\\s+"));
    const QStringList pages = QDir(folder).entryList({QStringLiteral("[0-9]*.html")}, QDir::Files, QDir::Name);
    ASSERT_GT(pages.size(), 50);
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString html = Read(folder + u'/' + page);
        for (const char *heading : {"開き方", "画面の各部", "キー操作", "操作の手順", "関連項目"}) {
            // The heading, followed by a table, a list or a paragraph before the next heading.
            const QString section = Captured(html, (QByteArrayLiteral("<h2>") + heading + "</h2>(.*?)(?:<h2>|</body>)").constData());
            EXPECT_TRUE(section.contains(QLatin1String("<td>")) || section.contains(QLatin1String("<li>"))
                        || section.contains(QLatin1String("<p>")))
                << "no section " << heading;
        }
        const QString text = QString(html).remove(tag).remove(blanks);
        EXPECT_GE(text.size(), 300) << "a page of " << text.size() << " characters";
    }
}

} // namespace
