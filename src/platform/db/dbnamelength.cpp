/*
 * Measures names in the bytes of a database's encoding and cuts them between characters. The
 * factories fix the measure: an empty FIconv means UTF-8, and FWhole turns off both the length
 * test and the cut. CharBytes gives one character's width, which Bytes sums and Cut adds up until
 * the limit; CutWith and FreeName build on these.
 */
#include "platform/db/dbnamelength.h"

#include "platform/db/dbencoding.h"
#include "platform/textcodec.h"

TNameLength TNameLength::OfEncoding(const QString &Encoding)
{
    TNameLength l;
    if (!Encoding.isEmpty()) {
        const QByteArray pg = Encoding.toLatin1();
        if (const char *iconv = db::iconvNameOf(pg.constData())) {
            // An encoding iconv does not know measures UTF-8.
            bool ok = false;
            // A trial encoding of one letter; if it fails, FIconv stays empty.
            if (!textcodec::encode(QStringLiteral("a"), iconv, &ok).isEmpty() && ok)
                l.FIconv = iconv;
        }
    }
    return l;
}

TNameLength TNameLength::AsStored()
{
    TNameLength l;
    l.FWhole = true;
    return l;
}

int TNameLength::CharBytes(QStringView Char) const
{
    const char32_t c = Char.size() == 2 ? QChar::surrogateToUcs4(Char.at(0), Char.at(1)) : Char.at(0).unicode();
    const int utf8 = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (FIconv.isEmpty() || c < 0x80)
        return utf8; // ASCII is one byte in every encoding the server stores in
    bool ok = false;
    const QByteArray bytes = textcodec::encode(Char.toString(), FIconv.constData(), &ok);
    return ok ? int(bytes.size()) : utf8;
}

int TNameLength::Bytes(QStringView Name) const
{
    if (FIconv.isEmpty())
        return int(Name.toUtf8().size());
    int bytes = 0;
    for (qsizetype i = 0; i < Name.size();) {
        // A lone surrogate counts as one unit, so the loop still advances.
        const qsizetype n = Name.at(i).isHighSurrogate() && i + 1 < Name.size() && Name.at(i + 1).isLowSurrogate() ? 2 : 1;
        bytes += CharBytes(Name.mid(i, n));
        i += n;
    }
    return bytes;
}

bool TNameLength::TooLong(QStringView Name) const
{
    // Four bytes is the most a character takes in any of the server's encodings.
    if (FWhole || Name.size() * 4 <= kMaxNameBytes)
        return false;
    return Bytes(Name) > kMaxNameBytes;
}

QString TNameLength::Cut(const QString &Name, int MaxBytes) const
{
    if (FWhole || Name.size() * 4 <= MaxBytes)
        return Name;
    qsizetype bytes = 0, i = 0;
    while (i < Name.size()) {
        const qsizetype n = Name.at(i).isHighSurrogate() && i + 1 < Name.size() && Name.at(i + 1).isLowSurrogate() ? 2 : 1;
        const int width = CharBytes(QStringView(Name).mid(i, n));
        // Stops before the character that would overflow: of 2-byte kana 31 fit in 63 bytes, as 32
        // need 64.
        if (bytes + width > MaxBytes)
            break;
        bytes += width;
        i += n;
    }
    return Name.left(i);
}

QString TNameLength::CutWith(const QString &Name, const QString &Suffix) const
{
    // The suffix is measured first, so only Name gives way.
    return Cut(Name, kMaxNameBytes - Bytes(Suffix)) + Suffix;
}

QString TNameLength::FreeName(const QString &Base, const QString &Suffix, int First,
                              const std::function<bool(const QString &)> &Taken) const
{
    // Starting one below First gives the bare suffix its turn: with First 1, the tries end in
    // Suffix, Suffix1, Suffix2.
    for (int n = First - 1;; ++n) {
        const QString name = CutWith(Base, n < First ? Suffix : Suffix + QString::number(n));
        if (!Taken || !Taken(name))
            return name;
    }
}

