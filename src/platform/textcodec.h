#pragma once
// Conversion between QString and byte encodings that Qt does not carry itself
// (CP932, EUC-JP, UTF-7, ...), through glibc iconv. UTF-8 and UTF-16 take Qt's fast paths.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace textcodec {

// What encode does with a character the encoding holds only as another one: glibc's CP932
// writes U+301C WAVE DASH as 0x8160, which reads back as U+FF5E FULLWIDTH TILDE (also U+2212,
// U+2016, U+00A2, U+00AC, U+2014 and others).
enum class LookAlike {
    Refuse, // it is a character the encoding cannot hold: '?', *ok false
    Accept, // the look-alike's bytes are written (only where the bytes' width is wanted)
};

// Encodes text in the iconv encoding `encoding` ("CP932", "EUC-JP", "UTF-7", "UTF-8",
// "UTF-16LE", ...). Characters the encoding cannot hold become '?', and *ok is set false; by
// default so do the characters it holds only as another character, so that what *ok calls
// good decodes back to `text` exactly, and in CP932 the user-defined characters (U+E000 to
// U+E757), which PostgreSQL's SJIS cannot read.
QByteArray encode(const QString &text, const char *encoding, bool *ok = nullptr, LookAlike lookAlike = LookAlike::Refuse);

// Decodes bytes in `encoding`. Invalid sequences become U+FFFD, and *ok is set false. A
// byte-order mark at the start stays a character (a reader of files strips it).
QString decode(const QByteArray &bytes, const char *encoding, bool *ok = nullptr);

// UTF-8 bytes as QString::fromUtf8 gives them, but that a byte-order mark at the start stays
// the character U+FEFF (Qt's decoder drops it): the one decoding of a value's bytes, which are
// the value whole. Bytes of ASCII alone (most catalog names, types and expressions) are made as
// Latin-1, at their size, without the UTF-8 decoder's room for the longest text, which cost
// more than the decoding of such short values.
QString fromUtf8(QByteArrayView bytes);

// The system "ANSI" code page of the original platform: Japanese Windows, CP932.
inline constexpr const char *AnsiCodePage = "CP932";

} // namespace textcodec
