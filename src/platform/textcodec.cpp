#include "platform/textcodec.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace textcodec {

namespace {

bool isUtf8(const char *e) { return qstricmp(e, "UTF-8") == 0 || qstricmp(e, "UTF8") == 0; }

// Runs iconv over the whole input. On an unconvertible or invalid sequence, `onBad` appends
// a replacement to the output and tells how many input bytes to skip.
template <typename OnBad>
QByteArray convert(const char *from, const char *to, const QByteArray &in, bool &ok, OnBad onBad)
{
    ok = true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ok = false;
        return QByteArray();
    }
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char buf[4096];
    char *inp = const_cast<char *>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char *outp = buf;
        size_t outLeft = sizeof buf;
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        out.append(buf, static_cast<qsizetype>(outp - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            ok = false;
            const size_t skip = onBad(out, inLeft);
            inp += skip;
            inLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Flush a stateful encoding (UTF-7, ISO-2022-JP) back to its initial state.
    char *outp = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    out.append(buf, static_cast<qsizetype>(outp - buf));
    iconv_close(cd);
    return out;
}

// CP932's user-defined characters (U+E000 to U+E757, the bytes F040 to F9FC) have no mapping
// in PostgreSQL's SJIS, the client encoding a CP932 file is run under: the server refuses a
// statement holding one. They count as characters CP932 cannot hold.
bool serverLacks(const char *encoding, uint c)
{
    return c >= 0xE000 && c <= 0xE757 && qstricmp(encoding, AnsiCodePage) == 0;
}

} // namespace

QByteArray encode(const QString &text, const char *encoding, bool *ok, LookAlike lookAlike)
{
    if (ok)
        *ok = true;
    if (isUtf8(encoding))
        return text.toUtf8();
    // Go through UTF-32 so that one unconvertible character is one 4-byte unit to skip.
    const QList<uint> ucs = text.toUcs4();
    const auto run = [encoding](const uint *units, qsizetype count, bool &good) {
        const QByteArray in(reinterpret_cast<const char *>(units), count * 4);
        return convert("UTF-32LE", encoding, in, good, [](QByteArray &o, size_t) {
            o.append('?');
            return size_t(4);
        });
    };
    bool good = true;
    QByteArray out = run(ucs.constData(), ucs.size(), good);
    // A character the encoding holds only as a look-alike passes iconv without an error; the
    // whole text read back shows it. Only then (or with a character the server cannot read in
    // that encoding) each character is tried alone.
    const bool lacking = lookAlike == LookAlike::Refuse
                         && std::any_of(ucs.cbegin(), ucs.cend(), [encoding](uint c) { return serverLacks(encoding, c); });
    if (lookAlike == LookAlike::Refuse && (lacking || decode(out, encoding) != text)) {
        out.clear();
        good = true;
        for (const uint c : ucs) {
            bool one = !serverLacks(encoding, c);
            const QByteArray bytes = one ? run(&c, 1, one) : QByteArray();
            if (one && decode(bytes, encoding) == QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1)) {
                out += bytes;
            } else {
                out += '?';
                good = false;
            }
        }
    }
    if (ok)
        *ok = good;
    return out;
}

QString fromUtf8(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (uchar(c) >= 0x80) {
            // Qt's decoder takes one byte-order mark at the start for a mark and drops it; in a
            // value it is the value's first character.
            if (bytes.startsWith("\xEF\xBB\xBF"))
                return QChar(0xFEFF) + QString::fromUtf8(bytes);
            return QString::fromUtf8(bytes);
        }
    return QString::fromLatin1(bytes);
}

QString decode(const QByteArray &bytes, const char *encoding, bool *ok)
{
    if (ok)
        *ok = true;
    if (isUtf8(encoding)) {
        if (!ok)
            return fromUtf8(bytes);
        // As fromUtf8 reads it: a leading U+FEFF stays a character (a caller strips a mark).
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        *ok = !decoder.hasError();
        return text;
    }
    bool good = true;
    const QByteArray out = convert(encoding, "UTF-16LE", bytes, good, [](QByteArray &o, size_t) {
        const char16_t rep = 0xFFFD;
        o.append(reinterpret_cast<const char *>(&rep), 2);
        return size_t(1);
    });
    if (ok)
        *ok = good;
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size() / 2);
}

} // namespace textcodec
