#pragma once
// SQL reference templates without a window: one text file per server version ("<version>.tpl"
// in the template folder), read whole; its lines are categories ("%%%" + title), entries
// ("【 " + title + " 】", the line also being the entry's first line) and the entries' body
// lines. A body may name other entries between "<" and ">": they are shown after it, depth
// first, each once.
#include <QList>
#include <QString>
#include <QStringList>

class TTemplateFile
{
public:
    // One node of the tree: a category with its entries, or an entry (Line: its entry line).
    struct TNode {
        bool Category = false;
        QString Title;
        int Line = -1;
        QList<TNode> Entries;
    };

    // Reads a file: UTF-8, UTF-16 LE or BE by its byte-order mark, else the ANSI code page;
    // lines end at CR LF, LF or CR. Throws TkdFileError, naming the file and why, when it
    // cannot be read: it cannot be opened or read, its bytes are no text of its encoding, or
    // it holds no category and no entry line (a file in another encoding, or no template).
    static TTemplateFile Load(const QString &Path);
    static TTemplateFile FromLines(const QStringList &Lines);

    const QStringList &Lines() const { return FLines; }
    // The categories in file order, each with its entries; an entry before the first category
    // is a node of its own at the top.
    QList<TNode> Tree() const;
    // The text of the entry whose entry line is Line: the entry and its body, then every entry
    // it names (the first entry of that title, compared without regard to case) with the ones
    // those name, depth first, each entry once. Empty for a line that starts no entry.
    QStringList EntryText(int Line) const;
    // The tree with only the entries whose text (named entries included) holds Search
    // (case-sensitive); categories stay, empty or not. A Search that is blank keeps all.
    QList<TNode> Filtered(const QString &Search) const;

    static bool IsCategoryLine(const QString &Line);
    static bool IsEntryLine(const QString &Line);
    static QString EntryTitle(const QString &Line);

private:
    void CollectIncludes(int Line, QList<int> &Collected) const;
    int FindTitle(const QString &Title) const;
    QStringList FLines;
    QList<QPair<QString, int>> FIndex; // (title, entry line) in file order
};

// The template folder (environment VANTOR_TEMPLATE_DIR, "templates" beside the program or in
// ../share/vantor); empty when none holds a ".tpl" file.
QString TemplateFolder();
// The versions (file names without ".tpl") of a folder, sorted; hidden files and folders left out.
QStringList TemplateVersions(const QString &Folder);
