// The help pages as a whole: the contents page leads to every page, every link between pages
// leads to a page that exists, and each page has its title as its heading and shows the
// picture of its own window (the pictures themselves are checked by the F1 test, which runs
// after the build has made them).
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
    const QRegularExpression re(QString::fromLatin1(APattern), QRegularExpression::DotMatchesEverythingOption);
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

} // namespace
