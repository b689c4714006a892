// The reader of rows packed into JSON (platform/json_rows.h) on any text: no crash, no hang, no
// undefined behaviour, and the same rows as Qt's JSON parser gives for the text, the way the
// rows were read through it before, including none for a text it refuses. The first byte picks
// how the rest is read: as UTF-16 when it is odd, else as UTF-8 (any code unit occurs, and
// texts of brackets, quotes and escapes are short either way). Read as UTF-8, the bytes as they
// are also go through the reader of bytes, which must give the rows of their text decoded.
#include "platform/json_rows.h"
#include "platform/textcodec.h"
#include "support/qt_json_rows.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString text = (data[0] & 1)
                             ? QString(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2))
                             : textcodec::fromUtf8(QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    const std::optional<QList<jsonrows::TRow>> rows = jsonrows::Rows(text);
    const std::optional<jsonrows::TRow> row = jsonrows::Row(text);
    if (!(data[0] & 1)) {
        const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
        const std::optional<QList<jsonrows::TRow>> byteRows = jsonrows::RowsOfUtf8(bytes);
        const std::optional<jsonrows::TRow> byteRow = jsonrows::RowOfUtf8(bytes);
        if (byteRows.has_value() != rows.has_value() || byteRow.has_value() != row.has_value())
            __builtin_trap(); // the bytes refused where their text was read, or read where it was refused
        if (row && !qtjsonrows::Same(*byteRow, *row))
            __builtin_trap();
        if (rows) {
            if (byteRows->size() != rows->size())
                __builtin_trap();
            for (qsizetype r = 0; r < rows->size(); ++r)
                if (!qtjsonrows::Same(byteRows->at(r), rows->at(r)))
                    __builtin_trap(); // a value of the bytes read otherwise than in their text
        }
    }

    // Qt reads bytes: compare only where the text is the UTF-8 it reads (no lone surrogate,
    // which the conversion would replace).
    const QByteArray utf8 = text.toUtf8();
    if (QString::fromUtf8(utf8) != text)
        return 0;
    // Qt's parser drops a byte-order mark that begins a string (it decodes each string as
    // UTF-8 on its own); the reader keeps it, as the character the server sent.
    if (utf8.contains("\"\xEF\xBB\xBF"))
        return 0;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    const bool array = error.error == QJsonParseError::NoError && doc.isArray();
    if (rows.has_value() != array || row.has_value() != array)
        __builtin_trap(); // one of the two refused a text the other read as an array
    if (!array)
        return 0;
    const QJsonArray top = doc.array();
    if (rows->size() != top.size() || !qtjsonrows::Same(*row, qtjsonrows::Row(top)))
        __builtin_trap();
    for (qsizetype r = 0; r < top.size(); ++r)
        if (!qtjsonrows::Same(rows->at(r), qtjsonrows::Row(top.at(r).toArray())))
            __builtin_trap(); // a value read otherwise than Qt reads it
    return 0;
}
