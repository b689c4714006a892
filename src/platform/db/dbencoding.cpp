#include "platform/db/dbencoding.h"

#include <QByteArray>

namespace db {

// iconv names of the server's encodings that are not UTF-8. UTF8 and SQL_ASCII take the
// UTF-8 path (nullptr). Each table must match the server's own conversion, or a text that
// survives the round trip here could still change on the server: the server's EUC_JP maps
// like Windows (0xA1C1 is ～), as glibc's EUC-JP-MS does, not like its plain EUC-JP (〜).
const char *iconvNameOf(const char *pg)
{
    struct Map { const char *pg; const char *iconv; };
    static const Map map[] = {
        {"UTF8", nullptr}, {"SQL_ASCII", nullptr}, {"SJIS", "CP932"}, {"EUC_JP", "EUC-JP-MS"},
        {"EUC_JIS_2004", "EUC-JISX0213"}, {"SHIFT_JIS_2004", "SHIFT_JISX0213"},
        {"LATIN1", "ISO-8859-1"}, {"LATIN2", "ISO-8859-2"}, {"LATIN9", "ISO-8859-15"},
        {"WIN1250", "CP1250"}, {"WIN1251", "CP1251"}, {"WIN1252", "CP1252"}, {"WIN874", "CP874"},
        {"EUC_KR", "EUC-KR"}, {"EUC_CN", "EUC-CN"}, {"EUC_TW", "EUC-TW"}, {"BIG5", "BIG5"},
        {"GBK", "GBK"}, {"GB18030", "GB18030"}, {"UHC", "CP949"}, {"KOI8R", "KOI8-R"},
        {"KOI8U", "KOI8-U"}, {"ISO_8859_5", "ISO-8859-5"}, {"ISO_8859_7", "ISO-8859-7"},
    };
    for (const Map &m : map)
        if (qstricmp(pg, m.pg) == 0)
            return m.iconv;
    return pg; // iconv knows many of the remaining names as they are
}

} // namespace db
