// Values typed into the data grid of the real program (the table editor's data page opened from
// the connection window's list), read back from the server by psql: a text far longer than
// the cell shows, edited at its end and pasted whole; a value longer than its column, refused
// by the server and kept in the cell; and parts of arrays and composites typed
// and taken back (Esc, or the typed text erased), which leave the record as the server holds it.
#include "controls/kdstdctl.h"
#include "frames/data_route_fixture.h"
#include "frames/filter_panel.h"
#include "platform/db/dbquery.h"

#include <QClipboard>
#include <QLineEdit>
#include <QToolBar>
#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

class DataValuesRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        // 100,000 characters, Japanese among them; a NULL and a short value beside it.
        exec(QStringLiteral("CREATE TABLE longtext (id int PRIMARY KEY, s text)"));
        exec(QStringLiteral("INSERT INTO longtext VALUES (1, repeat('値abcdefgh' || chr(10), 10000)), (2, NULL), (3, 'x')"));
        // Record 2 holds the longer array, so that record 1 has element fields past its end.
        exec(QStringLiteral("CREATE TYPE item AS (id int, label text)"));
        exec(QStringLiteral("CREATE TABLE nested (id int PRIMARY KEY, s int[], c item)"));
        exec(QStringLiteral("INSERT INTO nested VALUES (1, '{7}', NULL), (2, '{1,2,3}', ROW(1,'a')), (3, NULL, NULL)"));
        exec(QStringLiteral("CREATE TABLE short (id int PRIMARY KEY, v varchar(5), c char(3))"));
        exec(QStringLiteral("INSERT INTO short VALUES (1, 'one', 'a'), (2, 'two', 'b')"));
    }
};

} // namespace

// The cell editor holds and stores a value whole, whatever its length: 100,000 characters
// edited at their end, 200,000 pasted into an empty cell. Before, the editor cut every text
// at 32,767 characters and the post stored the cut text.
TEST_F(DataValuesRouteTest, ATextLongerThanTheCellIsEditedAndPastedWhole)
{
    TfraData *f = OpenTableData(QStringLiteral("longtext"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    ASSERT_TRUE(q->isActive());
    TkdDBGridV &v = *f->grdData1();
    const int s = ItemOf(v, QStringLiteral("s"));
    QString stored;
    for (int i = 0; i < 10000; ++i)
        stored += QStringLiteral("値abcdefgh\n");
    ASSERT_EQ(stored.size(), 100000);

    // Edited at its end: a click into the text, End, three characters typed, the record left.
    ClickCell(v, 0, s);
    ASSERT_NE(v.InplaceEditor(), nullptr);
    QLineEdit *edit = v.InplaceEditor()->Edit();
    EXPECT_EQ(edit->text().size(), stored.size()) << "the editor holds the whole value";
    // A click into the text takes the selection away; End then goes to the text's end.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    ASSERT_FALSE(edit->hasSelectedText());
    QTest::keyClick(edit, Qt::Key_End);
    ASSERT_EQ(edit->cursorPosition(), stored.size());
    QTest::keyClicks(edit, QStringLiteral("End"));
    Key(Qt::Key_Down);
    ASSERT_EQ(q->state(), db::DataSet::State::Browse) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Psql(QStringLiteral("SELECT length(s) FROM longtext WHERE id = 1")), QStringLiteral("100003"));
    EXPECT_EQ(Psql(QStringLiteral("SELECT s = repeat('値abcdefgh' || chr(10), 10000) || 'End' FROM longtext WHERE id = 1")),
              QStringLiteral("t"))
        << "the server holds exactly the text typed";

    // 200,000 characters pasted into the empty (NULL) cell of record 2 (one line: a text with
    // tabs or line breaks pastes as records).
    QString pasted;
    for (int i = 0; i < 20000; ++i)
        pasted += QStringLiteral("貼%1 xyz").arg(i % 100000, 5, 10, QLatin1Char('0'));
    ASSERT_EQ(pasted.size(), 200000);
    QApplication::clipboard()->setText(pasted);
    ClickCell(v, 1, s);
    ASSERT_NE(v.InplaceEditor(), nullptr);
    edit = v.InplaceEditor()->Edit();
    ASSERT_TRUE(edit->text().isEmpty());
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text().size(), pasted.size());
    Key(Qt::Key_Down);
    ASSERT_EQ(q->state(), db::DataSet::State::Browse) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Psql(QStringLiteral("SELECT length(s) || ' ' || md5(s) FROM longtext WHERE id = 2")),
              QStringLiteral("200000 ") + QString::fromLatin1(QCryptographicHash::hash(pasted.toUtf8(), QCryptographicHash::Md5).toHex()))
        << "the server holds exactly the text pasted";
}

// A value longer than its column's declared length, typed and pasted into a cell of a
// varchar(5) and of a char(3) column: the cell takes it whole, the post sends it whole, the
// server refuses it with its message, and the cell and the record keep what the user typed
// until the user mends it (then it is stored) or takes it back. Before, the cell's text box
// took only as many characters as the column holds and the cut value was stored without a word.
TEST_F(DataValuesRouteTest, AValueLongerThanItsColumnIsNeverCutTheServerRefusesItAndTheCellKeepsIt)
{
    TfraData *f = OpenTableData(QStringLiteral("short"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    ASSERT_TRUE(q->isActive());
    TkdDBGridV &v = *f->grdData1();
    struct Case {
        const char *column;
        const char *text;
        bool paste;
        const char *fits; // then typed over it, and stored
    };
    const Case cases[] = {
        {"v", "PASTED-0123456789", false, "ABCDE"},
        {"v", "PASTED-0123456789", true, "12345"},
        {"c", "長すぎる値", true, "xyz"},
        {"c", "abcd", false, "ab"},
    };
    int record = 0;
    for (const Case &c : cases) {
        const std::string what = std::string(c.column) + (c.paste ? ", pasted: " : ", typed: ") + c.text;
        const QString text = QString::fromUtf8(c.text);
        const QString row = QStringLiteral("FROM short WHERE id = %1").arg(record + 1);
        const QString before = Psql(QStringLiteral("SELECT xmin || ' ' || %1 ").arg(QString::fromLatin1(c.column)) + row);
        const int item = ItemOf(v, QString::fromLatin1(c.column));
        ClickCell(v, record, item);
        ASSERT_NE(v.InplaceEditor(), nullptr) << what;
        QLineEdit *edit = v.InplaceEditor()->Edit();
        edit->selectAll();
        if (c.paste) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(edit, text);
        }
        EXPECT_EQ(edit->text(), text) << what << ": the cell holds all of it";
        Boxes.clear();
        Key(record == 0 ? Qt::Key_Down : Qt::Key_Up);
        Flush();
        ASSERT_EQ(Boxes.size(), 1) << what << " " << Boxes.join(u'|').toStdString();
        EXPECT_TRUE(Boxes.first().contains(QStringLiteral("value too long for type"))
                    || Boxes.first().contains(QStringLiteral("長すぎます")))
            << what << " " << Boxes.first().toStdString();
        EXPECT_EQ(q->state(), db::DataSet::State::Edit) << what << ": the record keeps the typed value";
        EXPECT_EQ(q->fieldByName(QString::fromLatin1(c.column)).asString(), text) << what;
        ASSERT_NE(v.InplaceEditor(), nullptr) << what;
        EXPECT_EQ(v.InplaceEditor()->Edit()->text(), text) << what << ": the cell keeps the typed value";
        EXPECT_EQ(Psql(QStringLiteral("SELECT xmin || ' ' || %1 ").arg(QString::fromLatin1(c.column)) + row), before)
            << what << ": nothing stored";
        // Mended to a value that fits: stored as typed.
        edit = v.InplaceEditor()->Edit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.fits));
        Boxes.clear();
        Key(record == 0 ? Qt::Key_Down : Qt::Key_Up);
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << what << " " << Boxes.join(u'|').toStdString();
        EXPECT_EQ(q->state(), db::DataSet::State::Browse) << what;
        EXPECT_EQ(Psql(QStringLiteral("SELECT rtrim(%1) ").arg(QString::fromLatin1(c.column)) + row), QString::fromUtf8(c.fits))
            << what;
        record = 1 - record;
    }
}

// A part of an array past its end, of a NULL array and of a NULL composite: typed, then taken
// back by Esc or by erasing it, then the record left. The server's row is untouched (same
// xmin, same value) and nothing is sent. Before, the first keystroke's padding stayed:
// '{7}' became '{7,NULL,NULL}', a NULL composite '(,)', and both were written.
TEST_F(DataValuesRouteTest, APartTypedAndTakenBackLeavesTheRowAsTheServerHoldsIt)
{
    TfraData *f = OpenTableData(QStringLiteral("nested"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    ASSERT_TRUE(q->isActive());
    TkdDBGridV &v = *f->grdData1();
    struct Case {
        const char *what;
        int record;
        const char *part;
        const char *column;
    };
    const Case cases[] = {
        {"an element past the end of the array", 0, "s[3]", "s"},
        {"an element of a NULL array", 2, "s[2]", "s"},
        {"an attribute of a NULL composite", 0, "c.id", "c"},
        {"a text attribute of a NULL composite", 2, "c.label", "c"},
    };
    for (const Case &c : cases)
        for (const bool esc : {true, false}) {
            if (!esc && QByteArray(c.part) == "c.label")
                continue; // an erased text part is the empty text, a value of its own
            const std::string what = std::string(c.what) + (esc ? ", Esc" : ", erased");
            const QString row = QStringLiteral("FROM nested WHERE id = %1").arg(c.record + 1);
            const QString before = Psql(QStringLiteral("SELECT xmin || ' ' || COALESCE(%1::text, 'NULL') ").arg(QString::fromLatin1(c.column)) + row);
            const int part = ItemOf(v, QString::fromLatin1(c.part));
            Reveal(v, part);
            ClickCell(v, c.record, part);
            ASSERT_NE(v.InplaceEditor(), nullptr) << what;
            QLineEdit *edit = v.InplaceEditor()->Edit();
            ASSERT_TRUE(edit->text().isEmpty()) << what;
            QTest::keyClicks(edit, QStringLiteral("5"));
            ASSERT_EQ(q->state(), db::DataSet::State::Edit) << what;
            if (esc)
                Key(Qt::Key_Escape);
            else
                QTest::keyClick(edit, Qt::Key_Backspace);
            Flush();
            const qint64 trips = q->connection()->roundTrips();
            // The record left for another one.
            Key(c.record == 0 ? Qt::Key_Down : Qt::Key_Up);
            EXPECT_EQ(q->state(), db::DataSet::State::Browse) << what << " " << Boxes.join(u'|').toStdString();
            EXPECT_EQ(q->connection()->roundTrips(), trips) << what << ": nothing sent";
            EXPECT_EQ(Psql(QStringLiteral("SELECT xmin || ' ' || COALESCE(%1::text, 'NULL') ").arg(QString::fromLatin1(c.column)) + row),
                      before)
                << what;
            q->setRecNo(c.record + 1);
            EXPECT_EQ(QStringLiteral("%1 ").arg(before.section(u' ', 0, 0))
                          + (q->fieldByName(QString::fromLatin1(c.column)).isNull() ? QStringLiteral("NULL")
                                                                                     : q->fieldByName(QString::fromLatin1(c.column)).asString()),
                      before)
                << what << ": the grid shows what the server holds";
        }
}

// A filter condition of any length pasted into the condition box is applied whole, kept whole
// in the box's history and shown whole again from it. Before, the box cut it at 32,767
// characters and the server was sent a broken condition.
TEST_F(DataValuesRouteTest, ALongFilterConditionIsAppliedWhole)
{
    TfraData *f = OpenTableData(QStringLiteral("longtext"));
    ASSERT_NE(f, nullptr);
    auto *w = Child<TfrmTable>();
    ASSERT_NE(w, nullptr);
    QString literal;
    for (int i = 0; i < 10000; ++i)
        literal += QStringLiteral("条件%1abcd").arg(i % 10000, 4, 10, QLatin1Char('0'));
    const QString where = QStringLiteral("id = 3 AND length('%1') = %2").arg(literal).arg(literal.size());
    ASSERT_GT(where.size(), 100000);
    TkdComboBox *box = w->pnlWhere->cmbWhere;
    QApplication::clipboard()->setText(where);
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(box->currentText() == where) << box->currentText().size();
    QTest::mouseClick(w->pnlWhere->tolField->widgetForAction(w->pnlWhere->btnExec), Qt::LeftButton);
    Flush();
    db::Query *q = w->fraData->qryData();
    ASSERT_TRUE(q->isActive()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(q->recordCount(), 1) << Boxes.join(u'|').left(300).toStdString();
    EXPECT_EQ(q->fieldByName(QStringLiteral("id")).asString(), QStringLiteral("3"));
    EXPECT_TRUE(box->itemText(0) == where) << "the history keeps it whole: " << box->itemText(0).size();
    EXPECT_TRUE(box->currentText() == where) << "and shows it whole again: " << box->currentText().size();
}
