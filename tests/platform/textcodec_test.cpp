// Round trips through the encodings the program reads and writes besides UTF-8.
#include "platform/textcodec.h"
#include "support/qstring_printer.h"
#include <gtest/gtest.h>

namespace {

struct Case { const char *encoding; QString text; };

// UTF-8 bytes read as QString::fromUtf8 reads them, whether they hold ASCII alone (made as
// Latin-1) or not: the same text, NULL-ness and size, also for bytes that are not UTF-8.
TEST(TextCodec, Utf8AsQtReadsIt)
{
    const QByteArray cases[] = {QByteArray(), QByteArray(""), QByteArray("id"), QByteArray("'x'::text\t~\x7f"),
                                QByteArray("\xE8\xA1\xA8 1"), QByteArray("a\xF0\x9F\x98\x80"), QByteArray("\xC3"),
                                QByteArray("\x80\xFF x"), QByteArray("\xA4\xA2 EUC"), QByteArray("\0mid", 4)};
    for (const QByteArray &bytes : cases) {
        const QString mine = textcodec::fromUtf8(bytes), qt = QString::fromUtf8(bytes);
        EXPECT_EQ(mine, qt) << bytes.toHex().toStdString();
        EXPECT_EQ(mine.size(), qt.size()) << bytes.toHex().toStdString();
        EXPECT_EQ(mine.isEmpty(), qt.isEmpty()) << bytes.toHex().toStdString();
    }
}

TEST(TextCodec, RoundTripsJapaneseText)
{
    const QString ja = QStringLiteral("社員テーブル（ｶﾅ）①～");
    const Case cases[] = {
        {"CP932", ja}, {"EUC-JP", QStringLiteral("社員テーブル")}, {"UTF-7", ja},
        {"UTF-16LE", ja}, {"UTF-16BE", ja}, {"UTF-8", ja}, {"CP932", QString()},
    };
    for (const Case &c : cases) {
        bool ok1 = false, ok2 = false;
        const QByteArray b = textcodec::encode(c.text, c.encoding, &ok1);
        EXPECT_TRUE(ok1) << c.encoding;
        EXPECT_EQ(textcodec::decode(b, c.encoding, &ok2), c.text) << c.encoding;
        EXPECT_TRUE(ok2) << c.encoding;
    }
}

TEST(TextCodec, KnownBytes)
{
    EXPECT_EQ(textcodec::encode(QStringLiteral("あ"), "CP932"), QByteArray("\x82\xa0"));
    EXPECT_EQ(textcodec::encode(QStringLiteral("～"), "CP932"), QByteArray("\x81\x60"));
    EXPECT_EQ(textcodec::encode(QStringLiteral("A+B"), "UTF-7"), QByteArray("A+-B"));
}

TEST(TextCodec, UnmappableAndInvalidAreReportedNotDropped)
{
    bool ok = true;
    EXPECT_EQ(textcodec::encode(QStringLiteral("a😀b"), "CP932", &ok), QByteArray("a?b"));
    EXPECT_FALSE(ok);
    ok = true;
    const QString s = textcodec::decode(QByteArray("a\x82"), "CP932", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s, QString(QStringLiteral("a")) + QChar(0xFFFD));
}

// Characters glibc's CP932 writes as a look-alike (U+301C as 0x8160, which reads back as
// U+FF5E) are characters CP932 cannot hold: "?" and not good, so that a file written as CP932
// reads back as what was written. Their look-alikes themselves stay CP932; EUC-JP holds the
// originals as themselves. Before, the encoder reported the look-alike's bytes as good.
TEST(TextCodec, ACharacterThatReadsBackAsAnotherIsNotHeld)
{
    const struct {
        const char *text;
        const char *encoding;
        bool held;
    } cases[] = {
        {"〜", "CP932", false}, {"−", "CP932", false}, {"‖", "CP932", false}, {"¢", "CP932", false},
        {"¬", "CP932", false},  {"—", "CP932", false}, {"～", "CP932", true},  {"－", "CP932", true},
        {"∥", "CP932", true},   {"￠", "CP932", true},  {"￢", "CP932", true},  {"―", "CP932", true},
        {"〜", "EUC-JP", true}, {"−", "EUC-JP", true}, {"¬", "EUC-JP", true},
        // CP932's user-defined characters: glibc holds them, PostgreSQL's SJIS cannot read them.
        {"\uE000", "CP932", false}, {"\uE3AC", "CP932", false}, {"\uE757", "CP932", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.encoding);
        const QString one = QString::fromUtf8(c.text);
        bool ok = !c.held;
        const QByteArray bytes = textcodec::encode(QStringLiteral("a") + one + QStringLiteral("表"), c.encoding, &ok);
        EXPECT_EQ(ok, c.held);
        if (c.held)
            EXPECT_EQ(textcodec::decode(bytes, c.encoding), QStringLiteral("a") + one + QStringLiteral("表"));
        else
            EXPECT_EQ(bytes, QByteArray("a?") + textcodec::encode(QStringLiteral("表"), c.encoding));
    }
    // Asked for, the look-alike's bytes (their width).
    bool ok = false;
    EXPECT_EQ(textcodec::encode(QStringLiteral("〜"), "CP932", &ok, textcodec::LookAlike::Accept), QByteArray("\x81\x60"));
    EXPECT_EQ(textcodec::encode(QString::fromUtf8("\uE000"), "CP932", &ok, textcodec::LookAlike::Accept), QByteArray("\xF0\x40"));
    EXPECT_TRUE(ok);
}

} // namespace
