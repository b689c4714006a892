// The DDL preview: skipped while ShowDDL is off, captions and proposed file names (hostile
// names included), the read-only text, saving with the encoding's byte-order mark, and the
// result of each button.
#include "core/kdopeners.h"
#include "main/program_windows.h"
#include "app/fmain.h"
#include "browser/fddlpreview.h"
#include <Qsci/qsciscintilla.h>
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/msghook.h"
#include "support/options_guard.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Delivers pending events by hand, because no event loop runs between the steps of a test.
// processEvents alone leaves deleteLater requests waiting when called outside a loop, so those are
// sent explicitly. The rounds repeat because handling one event or deletion can post another.
void Flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Gives each test a live main window, with the preview switched on. Tests that need the dialog go
// through Show, since ShowWindow blocks until the dialog is closed.
class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The windows main() registers, as the program has them.
        RegisterProgramWindows();
        SetLogonProc({});
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        Main->show();
        Flush();
        // Must come after the main window is built: loading the stored options would overwrite a
        // value set earlier.
        TkdOption::Global().ShowDDL = true;
    }
    void TearDown() override
    {
        // Cleared first because the tests install lambdas that capture their own locals by
        // reference, and those are gone once the test body ends.
        SetSaveFileHook({});
        Main->SetCloseSteps({});
        Main->close();
        // The window is deleted and its leftover events are drained before the registrations it
        // was created under are removed.
        delete Main;
        Flush();
        UnregisterProgramWindows();
        kdopeners::Clear();
    }

    // The main window loads the stored options into the global record: later tests of this
    // program get the record they started with (given back after TearDown).
    testsupport::TOptionsGuard Options;
    // Shows the preview and runs `act` on it once it is up.
    bool Show(QStringList &sql, const QString &schema, const QString &name, std::function<void(TfrmDDLPreview *)> act)
    {
        bool seen = false;
        // The timer is queued before the blocking call and fires inside the dialog's own event
        // loop. Capturing locals by reference works because this function is still waiting in
        // ShowWindow at that moment.
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TfrmDDLPreview *>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "no preview shown";
                // Some other modal window would keep ShowWindow from returning and hang the test,
                // so it is closed after the failure is recorded.
                if (QApplication::activeModalWidget())
                    QApplication::activeModalWidget()->close();
                return;
            }
            seen = true;
            // The action has to end the dialog itself, by OK, Cancel or close; otherwise
            // ShowWindow does not return.
            act(form);
        });
        const bool result = TfrmDDLPreview::ShowWindow(sql, schema, name);
        // Catches a ShowWindow that returned without the action having run, which would leave the
        // caller's checks looking at initial values.
        EXPECT_TRUE(seen);
        return result;
    }

    // Owned by the fixture: created in SetUp and deleted in TearDown.
    TfrmMain *Main = nullptr;
};

// Each terminator is an entry of its own, so joining puts it on its own line. The Japanese comment
// text makes the saved bytes differ between encodings.
const QStringList kSQL = {QStringLiteral("CREATE TABLE \"public\".\"t1\" ("), QStringLiteral("  c1 integer"),
                          QStringLiteral(")"), QStringLiteral(";"), QStringLiteral("COMMENT ON TABLE t1 IS '表'"),
                          QStringLiteral(";")};

} // namespace

TEST_F(PreviewTest, ShowDDLOffRunsAtOnceWithoutAWindow)
{
    TkdOption::Global().ShowDDL = false;
    // An empty list must also count as a go-ahead. ShowWindow is called directly here because Show
    // would report the absent dialog as a failure.
    for (QStringList sql : {kSQL, QStringList()}) {
        const QStringList before = sql;
        EXPECT_TRUE(TfrmDDLPreview::ShowWindow(sql, QStringLiteral("public"), QStringLiteral("t1")));
        EXPECT_EQ(sql, before);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(PreviewNames, CaptionsAndProposedFileNames)
{
    struct Case { QString schema, name, caption, file; };
    // An empty schema adds no dot. Captions keep names as they are, while file names are cleaned
    // part by part and then joined: "a/b" becomes "ab", "../etc" becomes "..etc", giving
    // "ab...etc.sql". The index rebuild title is no object name, so it gets its own caption form
    // and "script.sql".
    const QList<Case> cases = {
        {"public", "t1", "public.t1 のコンパイル", "public.t1.sql"},
        {"", "r1", "r1 のコンパイル", "r1.sql"},
        {"", "インデックスの再構築", "インデックスの再構築を実行", "script.sql"},
        {"販売", "顧客 \"一覧\"", "販売.顧客 \"一覧\" のコンパイル", "販売.顧客 一覧.sql"},
        {"a/b", "../etc", "a/b.../etc のコンパイル", "ab...etc.sql"},
        {"..", "..", "..... のコンパイル", "_..._...sql"},
        {"", "/", "/ のコンパイル", "_.sql"},
        {"Mixed Case", "x:y*z?", "Mixed Case.x:y*z? のコンパイル", "Mixed Case.xyz.sql"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TfrmDDLPreview::CaptionFor(c.schema, c.name), c.caption) << c.name.toStdString();
        const QString file = TfrmDDLPreview::ProposedFileName(c.schema, c.name);
        EXPECT_EQ(file, c.file) << c.name.toStdString();
        EXPECT_FALSE(file.contains(QLatin1Char('/')));
    }
}

TEST(PreviewNames, SafePathPartKeepsEveryPartInsideItsFolder)
{
    // Separators and quotes are dropped. A part left with nothing becomes "_", but an empty input
    // stays empty. Only a result of exactly "." or ".." gets a leading "_", since those name
    // folders; "../.." shrinks to "....", which is an ordinary name and passes unchanged.
    const QList<QPair<QString, QString>> cases = {
        {"", ""}, {"t1", "t1"}, {"..", "_.."}, {".", "_."}, {"/", "_"}, {"\\", "_"},
        {"../..", "...."}, {"a/../b", "a..b"}, {"...", "..."}, {"顧客", "顧客"},
        {QString(63, QLatin1Char('n')), QString(63, QLatin1Char('n'))}, {"\"q\"", "q"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SafePathPart(in), out) << in.toStdString();
}

TEST_F(PreviewTest, WindowShowsTheStatementsReadOnly)
{
    QStringList sql = kSQL;
    QString caption, text;
    bool readOnly = false, modifyHidden = false;
    // Everything is copied out while the dialog is up, and checked only after ShowWindow has
    // returned.
    const bool ok = Show(sql, QStringLiteral("public"), QStringLiteral("t1"), [&](TfrmDDLPreview *f) {
        caption = f->windowTitle();
        text = f->txtLog->text();
        readOnly = f->txtLog->isReadOnly();
        // isVisible is also false for a child of a hidden window, so this means something only
        // because the dialog is already showing.
        modifyHidden = !f->chkModifySource->isVisible();
        f->btnOK->click();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(caption, QStringLiteral("public.t1 のコンパイル"));
    // The editor joins lines with a bare line feed and adds none at the end, unlike the saved
    // file, which uses CRLF and ends with one.
    EXPECT_EQ(text, kSQL.join(QLatin1Char('\n')));
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(modifyHidden);
    EXPECT_EQ(sql, kSQL);
}

TEST_F(PreviewTest, CancelAndCloseReturnFalseAndKeepTheList)
{
    // Round 0 clicks Cancel and round 1 closes the window; both must give the same result.
    for (int how = 0; how < 2; ++how) {
        QStringList sql = kSQL;
        const bool ok = Show(sql, {}, QStringLiteral("r1"), [&](TfrmDDLPreview *f) {
            if (how == 0)
                f->btnCancel->click();
            else
                f->close();
        });
        EXPECT_FALSE(ok) << how;
        EXPECT_EQ(sql, kSQL);
    }
}

TEST_F(PreviewTest, SaveWritesTheEncodingsMarkAndCancelAfterSavingRunsNothing)
{
    QTemporaryDir dir;
    struct Case { int option; QByteArray bom; TFileEncoding enc; };
    // Each row pairs an option value with the mark expected at the start of the file and the
    // encoding used to read it back.
    const QList<Case> cases = {{2, "\xEF\xBB\xBF", TFileEncoding::Utf8},
                               {3, "\xFF\xFE", TFileEncoding::Utf16LE},
                               {4, "\xFE\xFF", TFileEncoding::Utf16BE},
                               {0, "", TFileEncoding::Ansi}};
    for (const Case &c : cases) {
        TkdOption::Global().Encoding = c.option;
        const QString path = dir.filePath(QStringLiteral("out%1.sql").arg(c.option));
        TSaveFileRequest asked;
        // Stands in for the file dialog: it records what was asked for and answers with the test's
        // path.
        SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
            asked = r;
            return path;
        });
        // Created anew for each case, so the count of one below covers just this save.
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDOK);
        QStringList sql = kSQL;
        const bool ok = Show(sql, QStringLiteral("public"), QStringLiteral("t1"), [&](TfrmDDLPreview *f) {
            // Saving leaves the dialog open, so the Cancel that follows decides the result.
            f->btnSave->click();
            f->btnCancel->click();
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(asked.Title, QStringLiteral("SQL文の保存"));
        EXPECT_EQ(asked.FileName, QStringLiteral("public.t1.sql"));
        EXPECT_EQ(asked.DefaultSuffix, QStringLiteral("SQL"));
        ASSERT_EQ(boxes.Shown().size(), 1);
        EXPECT_EQ(boxes.Last().text, QStringLiteral("SQL文の保存が完了しました。"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // With an empty mark this holds for any content, so the code page case rests on the
        // decoded text below.
        EXPECT_TRUE(bytes.startsWith(c.bom)) << c.option;
        EXPECT_EQ(DecodeFileText(bytes, c.enc), kSQL.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    TkdOption::Global().Encoding = 0;
}

// Saved in the system code page (CP932), statements holding a character CP932 lacks make the
// whole file UTF-8 with its mark; before, each such character became "?".
TEST_F(PreviewTest, SavedStatementsWithACharacterCp932LacksAreUtf8WithItsMark)
{
    QTemporaryDir dir;
    TkdOption::Global().Encoding = 0;
    const QString path = dir.filePath(QStringLiteral("euro.sql"));
    SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return path; });
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    // The accented letter, the euro sign and the emoji are all outside CP932, while the rest is
    // plain ASCII.
    const QStringList euro = {QStringLiteral("COMMENT ON TABLE t1 IS 'café €5 😀'"), QStringLiteral(";")};
    QStringList sql = euro;
    Show(sql, QStringLiteral("public"), QStringLiteral("t1"), [&](TfrmDDLPreview *f) {
        f->btnSave->click();
        f->btnCancel->click();
    });
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares raw bytes, not decoded text, so the mark, the CRLF line ends and the final line
    // break are all pinned down.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + (euro.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

TEST_F(PreviewTest, CancelledSaveWritesNothingAndAFailedSaveKeepsTheDialog)
{
    QTemporaryDir dir;
    // No path means the user cancelled the file dialog.
    SetSaveFileHook([](const TSaveFileRequest &) -> std::optional<QString> { return std::nullopt; });
    QStringList sql = kSQL;
    // No answer is prepared, as a cancelled save must bring up neither a success nor an error
    // message.
    ScriptedMessageBoxes none;
    EXPECT_TRUE(Show(sql, {}, QStringLiteral("インデックスの再構築"), [&](TfrmDDLPreview *f) {
        f->btnSave->click();
        f->btnOK->click();
    }));
    EXPECT_TRUE(none.Shown().isEmpty());
    // A folder that does not exist: the error is shown and the dialog stays open.
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/x.sql"));
    SetSaveFileHook([&](const TSaveFileRequest &) -> std::optional<QString> { return bad; });
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    bool stillOpen = false;
    EXPECT_TRUE(Show(sql, {}, QStringLiteral("r1"), [&](TfrmDDLPreview *f) {
        f->btnSave->click();
        // Read between the failed save and the OK click, the only moment that shows whether the
        // error closed the dialog.
        stillOpen = f->isVisible();
        f->btnOK->click();
    }));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.Shown().size(), 1);
    // The message has to name the path that could not be written.
    EXPECT_TRUE(boxes.Last().text.contains(bad));
    EXPECT_FALSE(QFile::exists(bad));
}

TEST_F(PreviewTest, GeometryIsKeptUnderItsKey)
{
    QStringList sql = kSQL;
    Show(sql, {}, QStringLiteral("r1"), [&](TfrmDDLPreview *f) {
        f->resize(700, 420);
        f->btnOK->click();
    });
    // Starts as an invalid size, so the final check cannot pass unless the second dialog really
    // ran.
    QSize size;
    Show(sql, {}, QStringLiteral("r1"), [&](TfrmDDLPreview *f) {
        // Read before any resize in this second showing, so 700 by 420 can only come from what the
        // first one stored on closing.
        size = f->size();
        f->btnOK->click();
    });
    EXPECT_EQ(size, QSize(700, 420));
}
