// What a script output writes into its files besides the objects' lines: the later statements
// at a file's end, found again in the file itself by an output that continues it, and a CP932
// file that meets a character CP932 lacks, which becomes UTF-8 with its mark, never "?".
#include "core/kdeditorreg.h"
#include "core/kdsub_service.h"
#include "core/script_file.h"
#include "platform/file_write.h"
#include "platform/textcodec.h"
#include "support/qstring_printer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ContentOf(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

void Commit(TOutputFiles &Files)
{
    QString error;
    ASSERT_TRUE(Files.Commit(&error)) << error.toStdString();
}

// Continues the file at Path in a run of its own (as a later run of the program would) and
// takes the later statements off its end; the run commits.
bool TakeFromFile(const QString &Path, TFileEncoding Encoding, TScriptHeld &Held)
{
    TOutputFiles files;
    QString reason;
    auto file = files.Open(Path, true, &reason);
    EXPECT_TRUE(file) << reason.toStdString();
    if (!file)
        return false;
    const bool taken = TakeScriptTail(*file, Encoding, Held);
    file.reset();
    Commit(files);
    return taken;
}

TScriptHeld SomeHeld(const QString &Text)
{
    TScriptHeld held;
    held[size_t(TScriptStage::Constraints)] << QStringLiteral("ALTER TABLE a ADD CONSTRAINT c CHECK (v <> '%1') NOT VALID;").arg(Text);
    held[size_t(TScriptStage::ForeignKeys)] << QStringLiteral("ALTER TABLE a") << QStringLiteral("  ADD FOREIGN KEY (b) REFERENCES b;");
    held[size_t(TScriptStage::Sequences)] << QStringLiteral("SELECT pg_catalog.setval('s', 4, true);");
    return held;
}

struct EncodingCase {
    TFileEncoding Encoding;
    const char *Text; // characters the encoding holds
};

const EncodingCase kEncodings[] = {
    {TFileEncoding::Ansi, "日本語"},
    {TFileEncoding::Utf8, "café €5 😀"},
    {TFileEncoding::Utf16LE, "café €5 😀"},
    {TFileEncoding::Utf16BE, "café €5 😀"},
    {TFileEncoding::Utf7, "café 日本"},
};

// A script file written with its later statements at the end is continued by a later run (a
// new set of files, as after the program was started again): the statements are found in
// the file, byte for byte as written, in every encoding, and taken off its end, which leaves
// the file as it stood before them. A file whose end is not what the program wrote (a line
// added after it, a line added inside it) keeps its bytes and gives nothing.
TEST(ScriptFile, LaterStatementsAtAFilesEndAreFoundAgainByALaterRun)
{
    for (const EncodingCase &c : kEncodings) {
        SCOPED_TRACE(int(c.Encoding));
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/one.sql");
        const QString text = QString::fromUtf8(c.Text);
        {
            TOutputFiles files;
            QString reason;
            auto file = files.Open(path, false, &reason);
            ASSERT_TRUE(file) << reason.toStdString();
            TScriptSink sink(file.get(), c.Encoding);
            sink.WriteLines({QStringLiteral("CREATE TABLE a (v text);"), QStringLiteral("INSERT INTO a (v) VALUES('%1');").arg(text)});
            TScriptSections sections(dir.path());
            for (size_t s = 0; s < size_t(kScriptStageCount); ++s)
                if (!SomeHeld(text)[s].isEmpty())
                    sections.Hold(TScriptStage(s), SomeHeld(text)[s]);
            sections.WriteHeldTo(sink);
            file.reset();
            Commit(files);
        }
        const QByteArray written = ContentOf(path);
        const QByteArray definitions = EncodeScriptLines(
            {QStringLiteral("CREATE TABLE a (v text);"), QStringLiteral("INSERT INTO a (v) VALUES('%1');").arg(text)}, c.Encoding);
        ASSERT_TRUE(written.startsWith(definitions));
        TScriptHeld held;
        EXPECT_TRUE(TakeFromFile(path, c.Encoding, held));
        EXPECT_EQ(held, SomeHeld(text));
        EXPECT_EQ(ContentOf(path), definitions) << "the file as it stood before the later statements";

        // Ends that are not the program's: the file keeps every byte.
        const QByteArray endLine = EncodeScriptLines({QStringLiteral("SELECT 1;")}, c.Encoding);
        const qsizetype inside = written.indexOf(EncodeScriptLines({QStringLiteral("SELECT pg_catalog.setval('s', 4, true);")}, c.Encoding));
        ASSERT_GT(inside, 0);
        for (const QByteArray &changed : {QByteArray(written + endLine), QByteArray(written).insert(inside, endLine)}) {
            ASSERT_TRUE(SaveFileBytes(path, changed, TFileAccess::Usual, nullptr));
            EXPECT_FALSE(TakeFromFile(path, c.Encoding, held));
            EXPECT_EQ(ContentOf(path), changed);
        }
    }
}

// The body of the later statements reads back only as the program writes it: its first line,
// the stages' headings in their order, every statement under a heading.
TEST(ScriptFile, TheLaterStatementsBodyReadsBackOnlyInItsOwnForm)
{
    const TScriptHeld held = SomeHeld(QStringLiteral("x"));
    const QStringList body = ScriptTailBody(held);
    TScriptHeld back;
    ASSERT_TRUE(ParseScriptTailBody(body, back));
    EXPECT_EQ(back, held);
    EXPECT_TRUE(ScriptTailBody(TScriptHeld()).isEmpty());
    QStringList noStart = body.mid(1), outOfOrder = body, beforeAHeading = body;
    outOfOrder.move(outOfOrder.indexOf(QStringLiteral("-- ---- シーケンス ----")), 1);
    beforeAHeading.insert(1, QStringLiteral("SELECT 1;"));
    for (const QStringList &wrong : {noStart, outOfOrder, beforeAHeading, QStringList{body.first()}})
        EXPECT_FALSE(ParseScriptTailBody(wrong, back)) << wrong.join(u'|').toStdString();
}

// The system code page: a file stays CP932 while every character it holds has a CP932 form.
// The first line with a character CP932 lacks makes the whole file UTF-8 with its mark, what
// an earlier output wrote into it included, and every later write of the run (another sink
// over the same file) goes on in UTF-8. Before, "café" became "caf?", "€5" "?5" and an emoji
// "?", and the output said it succeeded.
TEST(ScriptFile, ACp932ScriptFileMeetingACharacterItLacksBecomesUtf8WithItsMarkWhole)
{
    QTemporaryDir dir;
    const QString continued = dir.path() + QStringLiteral("/continued.sql");
    const QString plain = dir.path() + QStringLiteral("/plain.sql");
    const QString earlier = QStringLiteral("-- 以前の出力 ソ表\r\n");
    ASSERT_TRUE(SaveFileBytes(continued, textcodec::encode(earlier, "CP932"), TFileAccess::Usual, nullptr));
    {
        TOutputFiles files;
        QString reason;
        auto a = files.Open(continued, true, &reason);
        ASSERT_TRUE(a) << reason.toStdString();
        TScriptSink sink(a.get(), TFileEncoding::Ansi);
        sink.WriteLines({QStringLiteral("SELECT '日本';")});
        EXPECT_EQ(sink.Encoding(), TFileEncoding::Ansi);
        sink.WriteLines({QStringLiteral("SELECT 'café', '€5', '😀';")});
        EXPECT_EQ(sink.Encoding(), TFileEncoding::Utf8);
        a.reset();
        auto again = files.Open(continued, true, &reason);
        ASSERT_TRUE(again) << reason.toStdString();
        TScriptSink next(again.get(), TFileEncoding::Ansi);
        EXPECT_EQ(next.Encoding(), TFileEncoding::Utf8);
        next.WriteLines({QStringLiteral("SELECT 'ソ';")});
        again.reset();
        auto b = files.Open(plain, false, &reason);
        ASSERT_TRUE(b) << reason.toStdString();
        TScriptSink(b.get(), TFileEncoding::Ansi).WriteLines({QStringLiteral("SELECT '表';")});
        b.reset();
        Commit(files);
    }
    EXPECT_EQ(ContentOf(continued),
              QByteArray("\xEF\xBB\xBF") + (earlier + QStringLiteral("SELECT '日本';\r\nSELECT 'café', '€5', '😀';\r\nSELECT 'ソ';\r\n")).toUtf8());
    EXPECT_EQ(ContentOf(plain), textcodec::encode(QStringLiteral("SELECT '表';\r\n"), "CP932"));
    // A later run continues the UTF-8 file in UTF-8.
    {
        TOutputFiles files;
        QString reason;
        auto a = files.Open(continued, true, &reason);
        ASSERT_TRUE(a) << reason.toStdString();
        TScriptSink(a.get(), TFileEncoding::Ansi).WriteLines({QStringLiteral("SELECT '表';")});
        a.reset();
        Commit(files);
    }
    EXPECT_TRUE(ContentOf(continued).endsWith(QStringLiteral("SELECT 'ソ';\r\nSELECT '表';\r\n").toUtf8()));

    // A whole file in one piece: CP932, or UTF-8 with its mark.
    EXPECT_EQ(TScriptSink::EncodeScriptFile({QStringLiteral("SELECT '表';")}, TFileEncoding::Ansi),
              textcodec::encode(QStringLiteral("SELECT '表';\r\n"), "CP932"));
    EXPECT_EQ(TScriptSink::EncodeScriptFile({QStringLiteral("SELECT '€';")}, TFileEncoding::Ansi),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("SELECT '€';\r\n").toUtf8());

    // A device that is no file of a run cannot be rewritten: the line is refused, naming the
    // characters, and nothing is written.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TScriptSink sink(&buffer, TFileEncoding::Ansi);
    try {
        sink.WriteLines({QStringLiteral("SELECT 'café', '€5', '😀', 'é';")});
        ADD_FAILURE() << "no refusal";
    } catch (const TkdFileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QStringLiteral(": é€😀"))) << e.what();
    }
    EXPECT_TRUE(buffer.data().isEmpty());

    // An older file continued that holds no CP932 text cannot be converted: refused, the file
    // left as it was.
    const QByteArray notCp932("\x80\x80 old\r\n", 8);
    ASSERT_TRUE(SaveFileBytes(plain, notCp932, TFileAccess::Usual, nullptr));
    {
        TOutputFiles files;
        QString reason;
        auto a = files.Open(plain, true, &reason);
        ASSERT_TRUE(a) << reason.toStdString();
        TScriptSink s(a.get(), TFileEncoding::Ansi);
        EXPECT_THROW(s.WriteLines({QStringLiteral("SELECT '€';")}), TkdFileError);
    }
    EXPECT_EQ(ContentOf(plain), notCp932);
}

} // namespace
