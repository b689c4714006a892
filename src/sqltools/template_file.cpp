/*
 * Reads a template file into lines and serves it as a tree of categories and entries with their
 * texts. Loading normalises the line breaks and indexes the entry titles; the tree, the lookup by
 * title and the search all work from those lines. An entry is identified by its line index, which
 * the tree hands out and the text lookup takes back. An entry's text also brings in the entries it
 * names in angle brackets. The free functions at the end find the folder and list its template
 * files.
 */
#include "sqltools/template_file.h"

#include "core/kdsub_service.h"
#include "core/kdsub_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Two characters, bracket and blank: EntryTitle skips exactly that many.
const QString kEntryStart = QStringLiteral("【 ");
const QString kEntryEnd = QStringLiteral(" 】");
const QString kCategoryStart = QStringLiteral("%%%");

} // namespace

bool TTemplateFile::IsCategoryLine(const QString &Line)
{
    return Line.startsWith(kCategoryStart);
}

bool TTemplateFile::IsEntryLine(const QString &Line)
{
    return Line.startsWith(kEntryStart);
}

QString TTemplateFile::EntryTitle(const QString &Line)
{
    // For "【 SELECT 】" the end marker is found at 8, so mid(2, 6) gives "SELECT". Without an end
    // marker the title is empty, yet the line still counts as an entry.
    const qsizetype end = Line.indexOf(kEntryEnd, 2);
    return end < 0 ? QString() : Line.mid(2, end - 2);
}

TTemplateFile TTemplateFile::Load(const QString &Path)
{
    // A byte-order mark wins over the ANSI code page; a read error, or bytes that are no text
    // of the encoding, throw naming the file.
    QString text = ReadTextFile(Path, TFileEncoding::Ansi);
    // CR LF must go first: replacing the lone CRs before it would turn each CR LF into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A break at the end of the text leaves one empty string after the split, which is no line of
    // the file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    TTemplateFile t = FromLines(lines);
    // Text with neither kind of line (UTF-8 without its mark read in the ANSI code page, an
    // empty or foreign file) would show as an empty tree without a word.
    if (t.FIndex.isEmpty() && std::none_of(lines.cbegin(), lines.cend(), IsCategoryLine))
        throw TkdFileError(QStringLiteral("ファイルにテンプレートの分類（%%%）も項目（【 … 】）もありません: %1\r\n"
                                          "文字コードが違う（バイトオーダーマークのない UTF-8 など）か、"
                                          "テンプレートのファイルではありません。")
                               .arg(QDir::toNativeSeparators(Path)));
    return t;
}

TTemplateFile TTemplateFile::FromLines(const QStringList &Lines)
{
    TTemplateFile t;
    t.FLines = Lines;
    for (int i = 0; i < Lines.size(); ++i)
        if (IsEntryLine(Lines.at(i)))
            t.FIndex.append({EntryTitle(Lines.at(i)), i});
    return t;
}

QList<TTemplateFile::TNode> TTemplateFile::Tree() const
{
    QList<TNode> tree;
    int category = -1;
    for (int i = 0; i < FLines.size(); ++i) {
        const QString &line = FLines.at(i);
        if (IsCategoryLine(line)) {
            tree.append({true, line.mid(3), i, {}});
            // An index, not a pointer, because appending to the tree may move its nodes.
            category = int(tree.size()) - 1;
        } else if (IsEntryLine(line)) {
            const TNode entry{false, EntryTitle(line), i, {}};
            if (category >= 0)
                tree[category].Entries.append(entry);
            else
                tree.append(entry);
        }
    }
    return tree;
}

int TTemplateFile::FindTitle(const QString &Title) const
{
    // Of several entries with the same title the first in the file wins.
    for (const auto &[title, line] : FIndex)
        if (title.compare(Title, Qt::CaseInsensitive) == 0)
            return line;
    return -1;
}

// Depth first: Collected is both the result and the record of what was visited, so entries that
// include each other end the recursion.
void TTemplateFile::CollectIncludes(int Line, QList<int> &Collected) const
{
    if (Line < 0)
        return;
    Collected.append(Line);
    for (int i = Line + 1; i < FLines.size() && !IsEntryLine(FLines.at(i)) && !IsCategoryLine(FLines.at(i)); ++i) {
        QString rest = FLines.at(i);
        qsizetype open;
        while ((open = rest.indexOf(u'<')) >= 0) {
            // Only the text through "<" is dropped, so "<a<b>" tries "a<b" and then "b".
            rest.remove(0, open + 1);
            const qsizetype close = rest.indexOf(u'>');
            const QString name = close < 0 ? QString() : rest.left(close);
            bool known = false;
            for (int c : Collected)
                known = known || EntryTitle(FLines.at(c)).compare(name, Qt::CaseInsensitive) == 0;
            if (!known)
                CollectIncludes(FindTitle(name), Collected);
        }
    }
}

QStringList TTemplateFile::EntryText(int Line) const
{
    QStringList text;
    if (Line < 0 || Line >= FLines.size() || !IsEntryLine(FLines.at(Line)))
        return text;
    // The entry chosen is the one at its own line: two entries of one title each show
    // their own text.
    QList<int> collected;
    CollectIncludes(Line, collected);
    for (int start : collected) {
        text << FLines.at(start);
        for (int i = start + 1; i < FLines.size() && !IsEntryLine(FLines.at(i)) && !IsCategoryLine(FLines.at(i)); ++i)
            text << FLines.at(i);
    }
    return text;
}

QList<TTemplateFile::TNode> TTemplateFile::Filtered(const QString &Search) const
{
    QList<TNode> tree = Tree();
    if (Search.trimmed().isEmpty())
        return tree;
    // The search is case-sensitive, unlike the title lookup, and also matches text in included
    // entries.
    auto keep = [&](const TNode &n) { return EntryText(n.Line).join(u'\n').contains(Search); };
    // Backwards, so a removal does not shift the nodes still to be visited.
    for (qsizetype i = tree.size() - 1; i >= 0; --i) {
        TNode &n = tree[i];
        if (!n.Category) {
            if (!keep(n))
                tree.removeAt(i);
            // A category stays even when none of its entries match.
            continue;
        }
        for (qsizetype j = n.Entries.size() - 1; j >= 0; --j)
            if (!keep(n.Entries.at(j)))
                n.Entries.removeAt(j);
    }
    return tree;
}

QString TemplateFolder()
{
    return ProgramResourceFolder(QStringLiteral("templates"), "VANTOR_TEMPLATE_DIR",
                                 [](const QString &c) { return !TemplateVersions(c).isEmpty(); });
}

QStringList TemplateVersions(const QString &Folder)
{
    // QDir takes an empty path as the current directory.
    if (Folder.isEmpty())
        return {};
    QStringList versions;
    // completeBaseName drops only the last suffix: "9.6.tpl" gives "9.6".
    for (const QFileInfo &fi : QDir(Folder).entryInfoList({QStringLiteral("*.tpl")}, QDir::Files, QDir::Name))
        versions << fi.completeBaseName();
    return versions;
}
