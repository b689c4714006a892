#pragma once
// Report definition files: data folder + "xlsdef/" + name + ".def", one KDDOC document per
// definition. A definition says which report items (core/kdrepdata.h) go into which cells of
// a sheet, where the repeated body records start, how many records the form's body block
// holds, and which workbook serves as the form. The definition editor writes these files;
// the report menus, the object-list report and the document writers read them, every time
// anew (nothing is cached).
#include "core/kdrepdata.h"

#include <QList>
#include <QString>
#include <QStringList>

// One placed item: the key word as the file holds it, the sheet row (for a body item the
// row within one record, 1 = the record's first row) and the sheet column (1 = column A).
// A missing or non-numeric ROW or COL reads as 0.
struct TXlsDefItem {
    QString Name;
    int Row = 0;
    int Col = 0;
    int Item() const { return RepDataIndex(Name, 1); }
    bool operator==(const TXlsDefItem &) const = default;
};

// One XLSDEF element. Numbers that are missing or not numeric read as 0.
struct TXlsDef {
    QString XlsFile;      // form book: a bare file name (looked for in xlsdef/) or a full path
    int BodyTop = 0;      // sheet row of the first body record
    int BodyCount = 0;    // records the form's body block holds
    int OutputType = 0;   // 0: one workbook per object; 1: one workbook, one sheet per object
    QString Type;         // key word of the kind: "OBJECT", "TABLE" or "VIEW"
    QList<TXlsDefItem> Header, Body, Body2;
    int Kind() const { return RepDataIndex(Type, 1); }
    bool operator==(const TXlsDef &) const = default;
};

// data folder + "xlsdef/", and the file of a definition name.
QString XlsDefFolder();
QString XlsDefPath(const QString &Name);
// The names (file names without ".def") of the folder's definitions, sorted without regard
// to case as the report menus list them.
QStringList XlsDefNames();
// The same in the folder's own listing order (the definition editor's tabs).
QStringList XlsDefNamesUnsorted();

enum class TXlsDefStatus {
    Ok,
    Unreadable, // cannot be opened
    NotXml,     // "指定されたファイルの形式を認識できません。"
    Refused,    // another root, a version above 2 or none: "このバージョンのファイルには対応していません。"
};
struct TXlsDefRead {
    TXlsDefStatus Status = TXlsDefStatus::Ok;
    QList<TXlsDef> Elements; // every XLSDEF child of the root, in document order
    QString IoError;
};
// Reads a definition file. A missing or unreadable KDDOC-VERSION refuses the file.
TXlsDefRead ReadXlsDefFile(const QString &Path);
// The message of a failed read, with the file named on its second line.
QString XlsDefReadErrorText(const TXlsDefRead &Read, const QString &Path);

// The definition a writer uses: the last XLSDEF element of the file (an empty definition when
// there is none). A file that cannot be used throws TkdFileError with XlsDefReadErrorText.
TXlsDef LoadXlsDef(const QString &Path);

// The checks every writer makes before it starts: BODYTOP and BODYCOUNT from 1 to the rows of
// a sheet, and every header and body item placed at a ROW and COL inside a sheet (body 2 only
// for the table kind). Throws TkdFileError naming the file and the item.
void CheckXlsDefLayout(const TXlsDef &Def, const QString &Path);
// The check a writer makes before it reserves the body block of Records records: the block
// from BODYTOP down must end within the rows of a sheet. Throws TkdFileError otherwise.
void CheckXlsDefRecordsFit(const TXlsDef &Def, qint64 Records);

// Rows per body record: the largest ROW of the body items (body 2 counts for the table kind
// only), at least 1.
int XlsDefRecordHeight(const TXlsDef &Def);
// Columns the written block spans: the largest COL of every item, at least 1.
int XlsDefWidth(const TXlsDef &Def);

// Writes the definition as a version 2 document (one XLSDEF element with XLSFILE, BODYTOP,
// BODYCOUNT, OUTPUTTYPE and TYPE, then its HEADER, BODY and BODY2 children, each with NAME,
// ROW and COL), creating the folder when missing. The file is replaced only by a complete
// one. Throws TkdFileError.
void WriteXlsDefFile(const QString &Path, const TXlsDef &Def);

// The form book for a workbook about to be written as Target: XlsFile, looked for in
// xlsdef/ when it names no folder; a book of the same name with Target's extension beside it
// is preferred (the extension as Target spells it, else in any case). Empty when XlsFile is
// empty or neither file exists: the document is then written into a blank book.
QString XlsDefFormBook(const QString &XlsFile, const QString &Target);

// The report kind of a menu item: -1 for a file the menus skip (unreadable, not XML, refused,
// no XLSDEF element), 0 for the object-list kind, 2 for one sheet per object (OUTPUTTYPE 1),
// otherwise 1 (one file per object).
int XlsDefMenuTag(const QString &Path);

// True when Name can name a definition file: not empty after trimming, no "/", "\", ".." or
// control characters, at most 200 bytes in UTF-8.
bool IsValidXlsDefName(const QString &Name);
QString InvalidXlsDefNameText();
