/*
 * Turns report definition files into TXlsDef values and back, and answers the questions a writer
 * or menu has about them. Reading goes through ReadXlsDefFile, which reports failure as a status;
 * LoadXlsDef turns that status into a thrown TkdFileError, while XlsDefMenuTag turns it into -1.
 * Loading does not check the numbers, so a writer calls CheckXlsDefLayout first and
 * CheckXlsDefRecordsFit once it knows its record count. No state is kept between calls; the
 * definition folder on disk is what the functions share.
 */
#include "core/kdxlsdef.h"
#include "platform/file_write.h"
#include "platform/file_error.h"

#include "core/kddoc.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"
#include "platform/workbook.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

int IntOf(const QDomElement &e, const char *name)
{
    // toInt gives 0 for a missing attribute, for text and for a number too large for int, so all
    // three reach CheckXlsDefLayout as 0, which its lower bound of 1 refuses.
    return e.attribute(QLatin1String(name)).trimmed().toInt();
}

QList<TXlsDefItem> ItemsOf(const QDomElement &def, const char *tag)
{
    QList<TXlsDefItem> items;
    // Takes direct children whose tag matches exactly, so asking for BODY does not pick up BODY2.
    // Document order is kept.
    for (QDomElement e = def.firstChildElement(QLatin1String(tag)); !e.isNull(); e = e.nextSiblingElement(QLatin1String(tag)))
        items << TXlsDefItem{e.attribute(QStringLiteral("NAME")), IntOf(e, "ROW"), IntOf(e, "COL")};
    return items;
}

QString SectionName(const char *tag)
{
    if (qstrcmp(tag, "HEADER") == 0)
        return QStringLiteral("見出部");
    if (qstrcmp(tag, "BODY") == 0)
        return QStringLiteral("明細部1");
    return QStringLiteral("明細部2");
}

QString FileLine(const QString &Path)
{
    // Starts with the line break so that it can be appended straight to a finished message
    // sentence.
    return QStringLiteral("\r\n") + QDir::toNativeSeparators(Path);
}

} // namespace

QString XlsDefFolder()
{
    // The result ends in a slash, and callers append a bare file name to it without adding one.
    return AppDataFolder() + QStringLiteral("xlsdef/");
}

QString XlsDefPath(const QString &Name)
{
    return XlsDefFolder() + Name + QStringLiteral(".def");
}

QStringList XlsDefNamesUnsorted()
{
    QStringList names;
    const QFileInfoList files = QDir(XlsDefFolder()).entryInfoList({QStringLiteral("*.def")}, QDir::Files, QDir::NoSort);
    // QDir name filters ignore case by default, so "*.def" also lets "X.DEF" through. Such a file
    // is dropped here because XlsDefPath builds names with a lower-case ".def" and would miss it
    // on a case-sensitive file system. completeBaseName cuts at the last dot only: "a.b.def" gives
    // "a.b", which XlsDefPath turns back into the same file.
    for (const QFileInfo &fi : files)
        if (fi.suffix() == QLatin1String("def"))
            names << fi.completeBaseName();
    return names;
}

QStringList XlsDefNames()
{
    QStringList names = XlsDefNamesUnsorted();
    // The menu is filled at every start-up: a collator (the locale's collation tables) only
    // when there are names to order.
    if (names.size() < 2)
        return names;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const int c = collator.compare(a, b);
        // "Abc" and "abc" tie in the collator; the plain comparison then puts "Abc" first, since
        // 'A' (0x41) is below 'a' (0x61).
        return c != 0 ? c < 0 : a < b; // equal without case: a fixed order all the same
    });
    return names;
}

TXlsDefRead ReadXlsDefFile(const QString &Path)
{
    TXlsDefRead r;
    const TKdDoc doc = ReadKdDoc(Path, 99.9);
    // A failed read returns with Elements empty. Ok does not promise an element either: a root
    // without XLSDEF children is Ok with an empty list, so callers test both.
    switch (doc.Status) {
    case TKdDocStatus::Ok: break;
    case TKdDocStatus::Unreadable:
        r.Status = TXlsDefStatus::Unreadable;
        r.IoError = doc.IoError;
        return r;
    case TKdDocStatus::NotXml: r.Status = TXlsDefStatus::NotXml; return r;
    case TKdDocStatus::Refused: r.Status = TXlsDefStatus::Refused; return r;
    }
    const QDomElement root = doc.Root();
    for (QDomElement e = root.firstChildElement(QStringLiteral("XLSDEF")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("XLSDEF"))) {
        TXlsDef d;
        d.XlsFile = e.attribute(QStringLiteral("XLSFILE"));
        d.BodyTop = IntOf(e, "BODYTOP");
        d.BodyCount = IntOf(e, "BODYCOUNT");
        d.OutputType = IntOf(e, "OUTPUTTYPE");
        d.Type = e.attribute(QStringLiteral("TYPE"));
        d.Header = ItemsOf(e, "HEADER");
        d.Body = ItemsOf(e, "BODY");
        d.Body2 = ItemsOf(e, "BODY2");
        r.Elements << d;
    }
    return r;
}

QString XlsDefReadErrorText(const TXlsDefRead &Read, const QString &Path)
{
    // Maps the status back to the document reader's own, so that the wording of read errors stays
    // in KdDocReadErrorText.
    TKdDocStatus status = TKdDocStatus::Ok;
    switch (Read.Status) {
    case TXlsDefStatus::Ok: break;
    case TXlsDefStatus::Unreadable: status = TKdDocStatus::Unreadable; break;
    case TXlsDefStatus::NotXml: status = TKdDocStatus::NotXml; break;
    case TXlsDefStatus::Refused: status = TKdDocStatus::Refused; break;
    }
    return KdDocReadErrorText(status, Path, Read.IoError);
}

TXlsDef LoadXlsDef(const QString &Path)
{
    const TXlsDefRead r = ReadXlsDefFile(Path);
    if (r.Status != TXlsDefStatus::Ok)
        throw TkdFileError(XlsDefReadErrorText(r, Path));
    // The empty definition has BodyTop 0, so CheckXlsDefLayout refuses it rather than letting a
    // writer start with it.
    return r.Elements.isEmpty() ? TXlsDef() : r.Elements.last();
}

void CheckXlsDefLayout(const TXlsDef &Def, const QString &Path)
{
    // A value past the sheet is refused here, before any writer reserves rows or columns by
    // it (a ROW of two thousand million would otherwise be memory asked for first).
    auto refuse = [&](const QString &what, int most) {
        // Throwing ends the check, so the user sees the first fault found, in the order BODYTOP,
        // BODYCOUNT, header, body, body 2.
        throw TkdFileError(QStringLiteral("レポート定義の") + what + QStringLiteral("が正しくありません。")
                           + QStringLiteral("（1 から %1 までの整数が必要です）").arg(most) + FileLine(Path));
    };
    if (Def.BodyTop < 1 || Def.BodyTop > wb::MaxRows)
        refuse(QStringLiteral("明細開始位置（BODYTOP）"), wb::MaxRows);
    if (Def.BodyCount < 1 || Def.BodyCount > wb::MaxRows)
        refuse(QStringLiteral("明細行数（BODYCOUNT）"), wb::MaxRows);
    auto check = [&](const QList<TXlsDefItem> &items, const char *tag) {
        for (const TXlsDefItem &i : items) {
            const QString who = SectionName(tag) + QStringLiteral("の項目 ") + i.Name + QStringLiteral(" の");
            if (i.Row < 1 || i.Row > wb::MaxRows)
                refuse(who + QStringLiteral("行（ROW）"), wb::MaxRows);
            if (i.Col < 1 || i.Col > wb::MaxColumns)
                refuse(who + QStringLiteral("桁（COL）"), wb::MaxColumns);
        }
    };
    check(Def.Header, "HEADER");
    check(Def.Body, "BODY");
    if (Def.Kind() == rtTable)
        check(Def.Body2, "BODY2");
}

void CheckXlsDefRecordsFit(const TXlsDef &Def, qint64 Records)
{
    // The left side is the last sheet row of the block: BODYTOP 5 with 10 records of height 2
    // gives 4 + 20 = 24, that is rows 5 to 24. The sum is made in qint64 because records times
    // height can pass the range of int.
    if (qint64(Def.BodyTop) - 1 + Records * XlsDefRecordHeight(Def) > wb::MaxRows)
        throw TkdFileError(QStringLiteral("Excelの最大行数を超えているため、出力できません。"));
}

int XlsDefRecordHeight(const TXlsDef &Def)
{
    int h = 1;
    // A body ROW counts within its record, so the largest one is the height: items at ROW 1 and 3
    // make records of 3 rows, the unused row 2 included.
    for (const TXlsDefItem &i : Def.Body)
        h = std::max(h, i.Row);
    if (Def.Kind() == rtTable)
        for (const TXlsDefItem &i : Def.Body2)
            h = std::max(h, i.Row);
    return h;
}

int XlsDefWidth(const TXlsDef &Def)
{
    int w = 1;
    for (const QList<TXlsDefItem> *items : {&Def.Header, &Def.Body, &Def.Body2})
        for (const TXlsDefItem &i : *items)
            w = std::max(w, i.Col);
    return w;
}

void WriteXlsDefFile(const QString &Path, const TXlsDef &Def)
{
    const QString folder = QFileInfo(Path).absolutePath();
    if (!MakePrivateFolder(folder))
        throw TkdFileError(QStringLiteral("フォルダーを作成できません。") + FileLine(folder));
    // The whole document is built in memory first, so the target file is not touched until its
    // content is complete.
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KDDOC"));
    w.writeAttribute(QStringLiteral("KDDOC-VERSION"), QStringLiteral("2"));
    w.writeStartElement(QStringLiteral("XLSDEF"));
    w.writeAttribute(QStringLiteral("XLSFILE"), Def.XlsFile);
    w.writeAttribute(QStringLiteral("BODYTOP"), QString::number(Def.BodyTop));
    w.writeAttribute(QStringLiteral("BODYCOUNT"), QString::number(Def.BodyCount));
    w.writeAttribute(QStringLiteral("OUTPUTTYPE"), QString::number(Def.OutputType));
    w.writeAttribute(QStringLiteral("TYPE"), Def.Type);
    // Tag and attribute names must stay the same as those ReadXlsDefFile asks for; a name changed
    // on one side alone would read back as empty text, 0 or no items.
    auto items = [&w](const QList<TXlsDefItem> &list, const QString &tag) {
        for (const TXlsDefItem &i : list) {
            w.writeEmptyElement(tag);
            w.writeAttribute(QStringLiteral("NAME"), i.Name);
            w.writeAttribute(QStringLiteral("ROW"), QString::number(i.Row));
            w.writeAttribute(QStringLiteral("COL"), QString::number(i.Col));
        }
    };
    items(Def.Header, QStringLiteral("HEADER"));
    items(Def.Body, QStringLiteral("BODY"));
    items(Def.Body2, QStringLiteral("BODY2"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();

    QString reason;
    if (!SaveFileBytes(Path, bytes, TFileAccess::Private, &reason))
        throw TkdFileError(QStringLiteral("ファイルに書き込めません。") + FileLine(Path) + QStringLiteral("\r\n") + reason);
}

QString XlsDefFormBook(const QString &XlsFile, const QString &Target)
{
    if (XlsFile.trimmed().isEmpty())
        return QString();
    QString f = XlsFile;
    const QFileInfo given(XlsFile);
    // Equal only when XlsFile has no folder part. Anything with a separator is used as it stands.
    if (given.fileName() == XlsFile)
        f = XlsDefFolder() + XlsFile;
    const QFileInfo form(f);
    const QString ext = QFileInfo(Target).suffix();
    if (!ext.isEmpty()) {
        const QString stem = form.completeBaseName();
        // For the form "form.xlsx" and the target "out.xls" this tries "form.xls" in the form's
        // folder before the named book itself.
        const QString sibling = form.absolutePath() + QLatin1Char('/') + stem + QLatin1Char('.') + ext;
        if (QFileInfo(sibling).isFile())
            return sibling;
        // The extension in another case (".XLSX" asked, "form.xlsx" lying there).
        const QFileInfoList files = QDir(form.absolutePath()).entryInfoList(QDir::Files, QDir::Name);
        // The stem must match exactly; only the extension may differ in case. Listing by name
        // makes the choice repeatable when several spellings lie there.
        for (const QFileInfo &fi : files)
            if (fi.completeBaseName() == stem && fi.suffix().compare(ext, Qt::CaseInsensitive) == 0)
                return fi.absoluteFilePath();
    }
    // Reached when Target has no extension or no sibling matched; the named book is then returned
    // even if its extension differs from Target's.
    if (form.isFile())
        return form.absoluteFilePath();
    return QString();
}

int XlsDefMenuTag(const QString &Path)
{
    const TXlsDefRead r = ReadXlsDefFile(Path);
    if (r.Status != TXlsDefStatus::Ok || r.Elements.isEmpty())
        return -1;
    // The last element, as in LoadXlsDef, so that the menu shows the kind of the definition a
    // writer will load.
    const TXlsDef &d = r.Elements.last();
    // Tested before OutputType, which therefore has no effect on the object-list kind.
    if (d.Kind() == rtObject)
        return 0;
    return d.OutputType == 1 ? 2 : 1;
}

bool IsValidXlsDefName(const QString &Name)
{
    const QString t = TrimControl(Name);
    // ".." is refused anywhere, so "a..b" fails while "a.b" passes. The limit counts UTF-8 bytes,
    // not characters: at 3 bytes per kanji, 66 of them (198) fit and 67 (201) do not.
    if (t.isEmpty() || t.contains(QLatin1String("..")) || t.toUtf8().size() > 200)
        return false;
    for (const QChar c : t)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString InvalidXlsDefNameText()
{
    // Spells out the rules of IsValidXlsDefName, the 200 bytes included, so a change to either
    // belongs in both.
    return QStringLiteral("Excel定義名に使用できない文字が含まれています。\r\n"
                          "（\"/\"、\"\\\"、\"..\"、制御文字は使えません。200 バイトまでです。）");
}
