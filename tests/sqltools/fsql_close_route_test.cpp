// SQL typed into an SQL window, neither run nor saved, is not thrown away without a word when
// the window closes with its connection window (ウィンドウ → 閉じる on the connection window,
// ファイル → データベース切断): the SQL window asks first, standing in front of the others.
#include "controls/kdmemo.h"
#include "core/kddialogsupport.h"
#include "sqltools/fsql.h"
#include "support/modal.h"
#include "support/testdb_program.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SQLWindowCloseTest : public testdb::ProgramTest
{
protected:
    // An SQL window opened with Ctrl+S, with `text` typed into it.
    TfrmSQL *TypedSQLWindow(const QString &text)
    {
        QApplication::setActiveWindow(Main);
        Flush();
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        if (!sql)
            return nullptr;
        sql->txtSQL->setFocus();
        QTest::keyClicks(sql->txtSQL, text);
        Flush();
        return sql;
    }
    // The connection window closed the way `how` names: its window's ウィンドウ → 閉じる, or a command.
    void CloseConnection(const QString &how)
    {
        if (how == QLatin1String("close")) {
            ShowThroughTaskBar(Conn->Widget());
            ASSERT_EQ(ActiveWindow(), Conn->Widget());
            ASSERT_TRUE(Command(QStringLiteral("actWindowClose")));
        } else {
            ASSERT_TRUE(Command(how));
        }
        Flush();
    }
};

const QString kQuestion = QStringLiteral("SQL が変更されています。保存しますか？");

} // namespace

// キャンセル keeps every window open with the text; いいえ drops it and the windows close; はい
// saves it through the save dialog first (a cancelled dialog keeps everything open).
TEST_F(SQLWindowCloseTest, TypedSqlIsAskedForBeforeItsConnectionWindowCloses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *how;
        int answer;
        bool saveCancelled; // はい, then キャンセル in the save dialog
    };
    const Case cases[] = {
        {"close", IDCANCEL, false}, {"actDBLogoff", IDCANCEL, false}, {"close", IDYES, true},
        {"close", IDNO, false},     {"actDBLogoff", IDYES, false},    {"actDBLogoff", IDNO, false},
    };
    int n = 0;
    for (const Case &k : cases) {
        const QString how = QLatin1String(k.how);
        SCOPED_TRACE(how.toStdString() + " answered " + std::to_string(k.answer) + (k.saveCancelled ? ", save cancelled" : ""));
        if (!Conn)
            LogOnAgain();
        ASSERT_NE(Conn, nullptr);
        const QString text = QStringLiteral("SELECT 'typed %1'").arg(++n);
        QPointer<TfrmSQL> sql = TypedSQLWindow(text);
        ASSERT_NE(sql, nullptr);
        QWidget *sqlWindow = sql.data(); // gone once it closes
        const QString file = dir.filePath(QStringLiteral("typed%1.sql").arg(n));
        int dialogs = 0;
        SetSaveFileHook([&](const TSaveFileRequest &) {
            ++dialogs;
            return k.saveCancelled ? std::nullopt : std::optional<QString>(file);
        });
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); n == 1 && !dir.isEmpty() && QDir().mkpath(dir)) {
            // The question as a real box (closed without an answer: the windows stay).
            SaveMessageBoxPicture(dir + QStringLiteral("/sql_close_question.png"), [&] { CloseConnection(how); });
            ASSERT_EQ(Main->Connections().size(), 1);
            QApplication::setActiveWindow(Main); // the box took it
            Flush();
        }
        QWidget *frontAtBox = nullptr;
        OnBox = [&](MessageBoxRequest &r) {
            if (r.text == kQuestion)
                frontAtBox = ActiveWindow();
        };
        Boxes.clear();
        Answers = {k.answer};
        CloseConnection(how);
        SetSaveFileHook({});
        OnBox = nullptr;
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_EQ(Boxes.first(), kQuestion);
        EXPECT_EQ(frontAtBox, sqlWindow) << "the question stands over the SQL window";
        EXPECT_EQ(dialogs, k.answer == IDYES ? 1 : 0);
        const bool stays = k.answer == IDCANCEL || k.saveCancelled;
        if (stays) {
            EXPECT_EQ(Boxes.size(), 1) << Boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Main->Connections().size(), 1);
            ASSERT_FALSE(sql.isNull());
            EXPECT_TRUE(sql->isVisible());
            EXPECT_EQ(sql->txtSQL->text(), text);
            EXPECT_FALSE(QFile::exists(file));
            // Run, the text is in the history: the window closes without a question.
            sql->txtSQL->setFocus();
            Key(Qt::Key_F9);
            sql->CloseWindow();
            Flush();
            EXPECT_TRUE(sql.isNull());
            EXPECT_EQ(Boxes.size(), 1) << Boxes.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); }));
            EXPECT_TRUE(sql.isNull());
            Conn = nullptr;
            if (k.answer == IDYES) {
                EXPECT_EQ(Boxes, QStringList({kQuestion, QStringLiteral("ファイルに出力しました。")}));
                QFile saved(file);
                ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                EXPECT_EQ(QString::fromUtf8(saved.readAll()), text);
            } else {
                EXPECT_EQ(Boxes.size(), 1) << Boxes.join(QLatin1Char('|')).toStdString();
                EXPECT_FALSE(QFile::exists(file));
            }
        }
    }
}

// Text that ran, was saved, or was blanked asks nothing; a change after the save asks again.
TEST_F(SQLWindowCloseTest, SqlThatRanOrWasSavedClosesWithoutAQuestion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TfrmSQL *ran = TypedSQLWindow(QStringLiteral("SELECT 1"));
    ASSERT_NE(ran, nullptr);
    Key(Qt::Key_F9);
    TfrmSQL *saved = TypedSQLWindow(QStringLiteral("SELECT 2"));
    ASSERT_NE(saved, nullptr);
    SetSaveFileHook([&](const TSaveFileRequest &) { return std::optional<QString>(dir.filePath(QStringLiteral("s.sql"))); });
    saved->actSave->trigger();
    Flush();
    SetSaveFileHook({});
    TfrmSQL *blank = TypedSQLWindow(QStringLiteral("   "));
    ASSERT_NE(blank, nullptr);
    Boxes.clear();
    CloseConnection(QStringLiteral("actDBLogoff"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); }));

    // Saved, then changed: asked again.
    LogOnAgain();
    ASSERT_NE(Conn, nullptr);
    TfrmSQL *changed = TypedSQLWindow(QStringLiteral("SELECT 3"));
    ASSERT_NE(changed, nullptr);
    SetSaveFileHook([&](const TSaveFileRequest &) { return std::optional<QString>(dir.filePath(QStringLiteral("c.sql"))); });
    changed->actSave->trigger();
    Flush();
    SetSaveFileHook({});
    changed->txtSQL->setFocus();
    QTest::keyClicks(changed->txtSQL, QStringLiteral(" + 1"));
    Boxes.clear();
    Answers = {IDCANCEL};
    CloseConnection(QStringLiteral("actDBLogoff"));
    EXPECT_EQ(Boxes, QStringList{kQuestion});
    EXPECT_EQ(Main->Connections().size(), 1);
}
