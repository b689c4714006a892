#pragma once
// The one measure of a catalog name's length: the bytes it takes in the database's own
// encoding. The server keeps NAMEDATALEN - 1 bytes of a name and cuts a longer one at a
// character boundary of that encoding, so every name the program sends, makes up or reads
// from SQL text is measured and cut here, with the encoding of the connection it is for.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>

namespace db { class Connection; }

// The longest name the server keeps whole: NAMEDATALEN - 1 bytes, counted in the database's
// own encoding (server_encoding), where a kana takes 3 bytes in UTF-8 and 2 in EUC_JP. The
// server cuts a longer name at a character boundary of that encoding, with a notice only, so
// a new object name over it is refused before anything is sent (NameTooLong, with
// NameTooLongMessage as the warning), and a name read from SQL text is cut as the server
// cuts it (ReadSqlName).
inline constexpr int kMaxNameBytes = 63;

// How one database measures names: the bytes of a name in its encoding.
class TNameLength {
public:
    // The measure of the connection's database (its server_encoding); UTF-8 when there is no
    // connection or it is closed. Defined with the connection (dbconnection.cpp), which it
    // reads: this unit needs nothing of the connection's.
    static TNameLength Of(const db::Connection *Conn);
    // The measure of a database whose encoding the server names Encoding ("UTF8", "EUC_JP",
    // …). UTF8, SQL_ASCII (whose bytes are the UTF-8 the program sends), an empty and an
    // unknown name measure UTF-8.
    static TNameLength OfEncoding(const QString &Encoding);
    static TNameLength Utf8() { return TNameLength(); }
    // No measure: text whose names the program itself wrote from the catalog's names (its own
    // files and settings), which are whole as they are. Nothing is cut, nothing is too long.
    static TNameLength AsStored();

    // The bytes of Name in the encoding (a character the encoding cannot hold counts as its
    // UTF-8 bytes: the server refuses such a name anyway).
    int Bytes(QStringView Name) const;
    // True when Name takes more than kMaxNameBytes. Name is measured as it is sent: blanks at
    // its ends are part of the name and count.
    bool TooLong(QStringView Name) const;
    // Name cut to at most MaxBytes at a character boundary, as the server cuts a name.
    QString Cut(const QString &Name, int MaxBytes = kMaxNameBytes) const;
    // Name cut so that Suffix still fits after it, then Suffix: a name the program makes up
    // ("copy_index", "name_bk", "name0929100507") reaches the server whole, its suffix kept.
    QString CutWith(const QString &Name, const QString &Suffix) const;
    // The first of Base + Suffix, Base + Suffix + First, Base + Suffix + (First + 1), … (each
    // through CutWith) that Taken does not claim: a made-up name that neither the server's cut
    // nor an earlier name of the same statement or schema takes away, numbered as the server
    // numbers the names it chooses.
    QString FreeName(const QString &Base, const QString &Suffix, int First,
                     const std::function<bool(const QString &)> &Taken) const;

private:
    TNameLength() = default;
    int CharBytes(QStringView Char) const;
    QByteArray FIconv; // empty: UTF-8
    bool FWhole = false;
};

