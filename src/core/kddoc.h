#pragma once
// The program's small XML files (user commands, report definitions, test-data settings)
// share one envelope: the root element KDDOC with the attribute KDDOC-VERSION. This reads a
// file up to that envelope; each kind of file reads its own elements below the root.
#include <QDomDocument>
#include <QDomElement>
#include <QString>

enum class TKdDocStatus {
    Ok,         // Root() is the KDDOC element
    Unreadable, // the file cannot be opened (IoError says why)
    NotXml,     // the file is not well-formed XML
    Refused,    // another root than KDDOC, or a version above 2
};

struct TKdDoc {
    TKdDocStatus Status = TKdDocStatus::Ok;
    QDomDocument Doc;
    QString IoError;
    QDomElement Root() const { return Doc.documentElement(); }
};

// The largest file ReadKdDoc reads (a user command or a definition of a few hundred items
// takes kilobytes); a larger one is Unreadable, IoError naming its size and the bound.
inline constexpr qint64 kMaxKdDocBytes = qint64(8) << 20;

// Reads Path. A KDDOC-VERSION that is missing or not a number counts as MissingVersion.
TKdDoc ReadKdDoc(const QString &Path, double MissingVersion);

// "このバージョンのファイルには対応していません。"
QString UnsupportedVersionText();
// "指定されたファイルの形式を認識できません。"
QString UnknownFormatText();

// The message of a file that cannot be used, the file named on its second line:
// "ファイルを開けません。" (then IoError on a third line), UnknownFormatText() or
// UnsupportedVersionText(). Empty for Ok.
QString KdDocReadErrorText(TKdDocStatus Status, const QString &Path, const QString &IoError);
