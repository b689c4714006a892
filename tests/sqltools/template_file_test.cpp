// SQL reference template files without a window: the line grammar, entries pulling in other
// entries (depth first, each once, circles, unknown names), the filter, and reading files in
// their encodings.
#include "sqltools/template_file.h"
#include "support/qstring_printer.h"

#include "core/kdsub_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TTemplateFile Make(const QString &text) { return TTemplateFile::FromLines(text.split(u'\n')); }

// The entry line of the entry titled `title` (the first one).
int LineOf(const TTemplateFile &t, const QString &title)
{
    for (int i = 0; i < t.Lines().size(); ++i)
        if (TTemplateFile::IsEntryLine(t.Lines().at(i)) && TTemplateFile::EntryTitle(t.Lines().at(i)) == title)
            return i;
    return -1;
}

QStringList Titles(const QList<TTemplateFile::TNode> &tree)
{
    QStringList out;
    for (const TTemplateFile::TNode &n : tree) {
        out << (n.Category ? QStringLiteral("%") : QString()) + n.Title;
        for (const TTemplateFile::TNode &e : n.Entries)
            out << QStringLiteral("  ") + e.Title;
    }
    return out;
}

const QString kFile = QStringLiteral("heading ignored\n"
                                     "【 LOOSE 】\n"
                                     "loose body\n"
                                     "%%%Queries\n"
                                     "ignored between category and entry\n"
                                     "【 SELECT 】\n"
                                     "SELECT * FROM t\n"
                                     "see <join> and <Where> and <JOIN> and <nothing>\n"
                                     "【 JOIN 】\n"
                                     "a JOIN b ON c\n"
                                     "back to <select>\n"
                                     "【 WHERE 】\n"
                                     "WHERE x = 1\n"
                                     "%%%\n"
                                     "【 SELECT 】\n"
                                     "second select\n"
                                     "【 no end\n"
                                     "untitled body\n"
                                     "%%%Lower\n"
                                     "【 lower 】\n"
                                     "where lower case\n"
                                     "open <WHERE");

TEST(TemplateFile, LinesMakeCategoriesEntriesAndBodies)
{
    const TTemplateFile t = Make(kFile);
    EXPECT_EQ(Titles(t.Tree()), QStringList({QStringLiteral("LOOSE"), QStringLiteral("%Queries"), QStringLiteral("  SELECT"),
                                             QStringLiteral("  JOIN"), QStringLiteral("  WHERE"), QStringLiteral("%"),
                                             QStringLiteral("  SELECT"), QStringLiteral("  "), QStringLiteral("%Lower"),
                                             QStringLiteral("  lower")}));
    // The entry line is the text's first line; the body ends at the next entry or category.
    EXPECT_EQ(t.EntryText(LineOf(t, QStringLiteral("WHERE"))), QStringList({QStringLiteral("【 WHERE 】"), QStringLiteral("WHERE x = 1")}));
    // An entry line without " 】" has an empty title; its body is its own.
    const QList<TTemplateFile::TNode> tree = t.Tree();
    EXPECT_EQ(t.EntryText(tree.at(2).Entries.at(1).Line), QStringList({QStringLiteral("【 no end"), QStringLiteral("untitled body")}));
    // A line that starts no entry gives nothing.
    EXPECT_TRUE(t.EntryText(0).isEmpty());
    EXPECT_TRUE(t.EntryText(999).isEmpty());
}

TEST(TemplateFile, ReferencesFollowDepthFirstEachOnce)
{
    const TTemplateFile t = Make(kFile);
    const QStringList shown = t.EntryText(LineOf(t, QStringLiteral("SELECT")));
    // SELECT, then JOIN (named in any case; its own <select> is the entry already shown),
    // then WHERE; JOIN named twice comes once; an unknown name is ignored; references stay.
    EXPECT_EQ(shown, QStringList({QStringLiteral("【 SELECT 】"), QStringLiteral("SELECT * FROM t"),
                                  QStringLiteral("see <join> and <Where> and <JOIN> and <nothing>"), QStringLiteral("【 JOIN 】"),
                                  QStringLiteral("a JOIN b ON c"), QStringLiteral("back to <select>"), QStringLiteral("【 WHERE 】"),
                                  QStringLiteral("WHERE x = 1")}));
    // Entered from JOIN, the circle ends at the first SELECT, which brings WHERE.
    const QStringList fromJoin = t.EntryText(LineOf(t, QStringLiteral("JOIN")));
    ASSERT_EQ(fromJoin.size(), 8);
    EXPECT_EQ(fromJoin.at(3), QStringLiteral("【 SELECT 】"));
    EXPECT_EQ(fromJoin.at(6), QStringLiteral("【 WHERE 】"));
    // "<" without a later ">" names the empty title: the untitled entry.
    const QStringList lower = t.EntryText(LineOf(t, QStringLiteral("lower")));
    EXPECT_EQ(lower.mid(3), QStringList({QStringLiteral("【 no end"), QStringLiteral("untitled body")}));
}

TEST(TemplateFile, SameTitledEntriesEachShowTheirOwnText)
{
    const TTemplateFile t = Make(kFile);
    const QList<TTemplateFile::TNode> tree = t.Tree();
    const int second = tree.at(2).Entries.at(0).Line;
    ASSERT_NE(second, LineOf(t, QStringLiteral("SELECT")));
    EXPECT_EQ(t.EntryText(second), QStringList({QStringLiteral("【 SELECT 】"), QStringLiteral("second select")}));
    // An entry before the first category shows its own text.
    EXPECT_EQ(t.EntryText(tree.at(0).Line), QStringList({QStringLiteral("【 LOOSE 】"), QStringLiteral("loose body")}));
}

TEST(TemplateFile, FilterKeepsEntriesWhoseShownTextHoldsTheSearch)
{
    const TTemplateFile t = Make(kFile);
    struct Case {
        const char *search;
        QStringList titles;
    } cases[] = {
        // Included text counts (SELECT shows WHERE's lines); lower case does not match.
        {"WHERE", {"%Queries", "  SELECT", "  JOIN", "  WHERE", "%", "%Lower", "  lower"}},
        {"where lower", {"%Queries", "%", "%Lower", "  lower"}},
        {"second", {"%Queries", "%", "  SELECT", "%Lower"}},
        // Blank keeps everything; an entry before the first category is filtered like any.
        {"  ", Titles(t.Tree())},
        {"loose", {"LOOSE", "%Queries", "%", "%Lower"}},
    };
    for (const Case &c : cases) {
        QStringList expected;
        for (const QString &s : c.titles)
            expected << s;
        EXPECT_EQ(Titles(t.Filtered(QString::fromUtf8(c.search))), expected) << c.search;
    }
}

TEST(TemplateFile, FilesReadInTheirEncodingAndLineEnds)
{
    QTemporaryDir dir;
    const QString body = QStringLiteral("%%%分類\r【 選択 】\r\n本文 <選択>\n");
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"utf8.tpl", QByteArray("\xEF\xBB\xBF") + body.toUtf8()},
        {"le.tpl", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(body.utf16()), body.size() * 2)},
    };
    for (const auto &f : files) {
        QFile out(dir.filePath(QLatin1String(f.name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        out.close();
        const TTemplateFile t = TTemplateFile::Load(out.fileName());
        EXPECT_EQ(t.Lines(), QStringList({QStringLiteral("%%%分類"), QStringLiteral("【 選択 】"), QStringLiteral("本文 <選択>")})) << f.name;
    }
    EXPECT_THROW(TTemplateFile::Load(dir.filePath(QStringLiteral("missing.tpl"))), TkdFileError);
    // Versions: the ".tpl" files only, sorted; folders named so are left out.
    QDir(dir.path()).mkdir(QStringLiteral("dir.tpl"));
    EXPECT_EQ(TemplateVersions(dir.path()), QStringList({QStringLiteral("le"), QStringLiteral("utf8")}));
    EXPECT_TRUE(TemplateVersions(QString()).isEmpty());
}

} // namespace
