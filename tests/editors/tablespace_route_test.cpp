// The table editor's storage page with tablespaces of the test's own in free folders of the
// sandbox: a name chosen from the page's list is the tablespace the table goes into.
#include "editors/table_storage_fixture.h"
#include "editors/tablespace_fixture.h"
#include "frames/storage_frame.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Tablespaces of the names TablespaceNames() gives (one or two), each in a free folder of the
// sandbox, dropped with what they hold at the end.
class TablespacesRouteTest : public TableStorageRouteTest
{
protected:
    virtual QStringList TablespaceNames() const = 0;
    void BeforeLogon() override
    {
        TableStorageRouteTest::BeforeLogon();
        TakeTwoTablespaceFolders(A, B);
        if (HasFatalFailure())
            return;
        testdb::ConnPtr c = testdb::connect();
        for (const TTablespaceFolder *f : {&A, &B})
            DropTablespacesAt(c.get(), f->Path());
        const QStringList names = TablespaceNames();
        for (int i = 0; i < names.size() && i < 2; ++i)
            exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2")
                     .arg(QuoteIdentifier(names.at(i), true), QuoteLiteral((i == 0 ? A : B).Path())));
    }
    void TearDown() override
    {
        TableStorageRouteTest::TearDown();
        testdb::ConnPtr c = testdb::connect();
        for (const TTablespaceFolder *f : {&A, &B})
            if (!f->Path().isEmpty())
                DropTablespacesAt(c.get(), f->Path());
    }
    TTablespaceFolder A, B;
};

// Two tablespaces whose names differ only by a trailing blank.
class LookAlikeTablespaceRouteTest : public TablespacesRouteTest
{
protected:
    QStringList TablespaceNames() const override { return {Plain, Blank}; }
    const QString Plain = testdb::uniqueName(QStringLiteral("tsx"));
    const QString Blank = Plain + QLatin1Char(' ');
};

} // namespace

// "tsx " chosen from the storage page's list while "tsx" exists: the table goes into "tsx ".
// Before, the chosen name was trimmed and the table went into "tsx".
TEST_F(LookAlikeTablespaceRouteTest, TheTableGoesIntoTheTablespaceChosenFromTheList)
{
    TfrmTable *w = OpenTable(QStringLiteral("plain"));
    ASSERT_NE(w, nullptr);
    ChooseIn(w->fraStorage->cmbTBS, Blank);
    const QString moved = Compile(w);
    EXPECT_TRUE(moved.contains(QStringLiteral("SET TABLESPACE ") + QuoteIdentifier(Blank))) << moved.toStdString();
    EXPECT_EQ(StoredIn(QStringLiteral("plain")), Blank);
    // And back into the other one, chosen the same way.
    w->pagObject->setCurrentWidget(w->tabStorage);
    Flush();
    ChooseIn(w->fraStorage->cmbTBS, Plain);
    Compile(w);
    EXPECT_EQ(StoredIn(QStringLiteral("plain")), Plain);
    Close(w);
}

namespace {

// A tablespace whose name is blanks alone.
class BlankTablespaceRouteTest : public TablespacesRouteTest
{
protected:
    QStringList TablespaceNames() const override { return {Blanks}; }
    const QString Blanks = QStringLiteral("   ");
};

} // namespace

// A tablespace named by blanks alone chosen from the storage page's list is that tablespace:
// an existing table moves into it, and a new table is made in it. Before, a name of blanks
// counted as none: the table went to pg_default and the new table's TABLESPACE clause was left
// out. Only an empty box is none.
TEST_F(BlankTablespaceRouteTest, ATablespaceNamedByBlanksChosenFromTheListIsThatTablespace)
{
    TfrmTable *w = OpenTable(QStringLiteral("placed"));
    ASSERT_NE(w, nullptr);
    ChooseIn(w->fraStorage->cmbTBS, Blanks);
    const QString moved = Compile(w);
    EXPECT_TRUE(moved.contains(QStringLiteral("SET TABLESPACE \"   \""))) << moved.toStdString();
    EXPECT_EQ(StoredIn(QStringLiteral("placed")), Blanks);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.placed").arg(schema())), QStringLiteral("2"));
    Close(w);

    // A new table, its tablespace chosen on the storage page.
    auto *made = NewObject<TfrmTable>("actNewTable");
    ASSERT_NE(made, nullptr);
    made->txtName->setFocus();
    QTest::keyClicks(made->txtName, QStringLiteral("made"));
    made->grdColumn->StoreEditText(tgcName, 1, QStringLiteral("id"));
    made->grdColumn->StoreEditText(tgcType, 1, QStringLiteral("integer"));
    made->pagObject->setCurrentWidget(made->tabStorage);
    Flush();
    ChooseIn(made->fraStorage->cmbTBS, Blanks);
    const QString created = Compile(made);
    EXPECT_TRUE(created.contains(QStringLiteral("TABLESPACE \"   \""))) << created.toStdString();
    EXPECT_EQ(StoredIn(QStringLiteral("made")), Blanks);
    Close(made);
}

namespace {

// One tablespace of the test's own in the first free folder.
class GoneTablespaceRouteTest : public TablespacesRouteTest
{
protected:
    QStringList TablespaceNames() const override { return {Name}; }
    const QString Name = testdb::uniqueName(QStringLiteral("tsg"));
};

} // namespace

// The tablespace editor with the second folder typed as its location, and another session
// drops the tablespace: the first 作成 says that it is gone and runs nothing; the second makes
// the tablespace anew at the folder the window shows (a plain CREATE TABLESPACE, no move
// through a temporary tablespace of the old one). With another tablespace made under the name
// meanwhile, 作成 touches nothing of it.
TEST_F(GoneTablespaceRouteTest, AGoneTablespaceIsMadeAtTheFolderTheWindowShows)
{
    const QString location = QStringLiteral("SELECT pg_tablespace_location(oid) FROM pg_tablespace WHERE spcname = '%1'");
    const QString oidOf = QStringLiteral("SELECT oid FROM pg_tablespace WHERE spcname = '%1'");
    for (const bool newcomer : {true, false}) {
        SCOPED_TRACE(newcomer ? "another tablespace made under the name" : "dropped");
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        QPointer<TObjectEditor> w = qobject_cast<TObjectEditor *>(Conn->OpenObject(69, QString(), Name));
        Flush();
        ASSERT_FALSE(w.isNull());
        TypeInto(w->findChild<QLineEdit *>(QStringLiteral("txtDir")), B.Path());
        ASSERT_TRUE(w->Modified());
        exec(QStringLiteral("DROP TABLESPACE %1").arg(Name));
        if (newcomer)
            exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(Name, QuoteLiteral(A.Path())));
        const QString before = scalar(oidOf.arg(Name));
        ClearBoxes();
        CompileWithPreview(w);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().contains(newcomer ? QStringLiteral("同じ名前の別のオブジェクト")
                                                   : QStringLiteral("削除されています")))
            << Boxes.join(u'|').toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_TRUE(w->ObjectGone());
        EXPECT_EQ(scalar(oidOf.arg(Name)), before);
        if (newcomer) {
            EXPECT_EQ(scalar(location.arg(Name)), A.Path());
            // The newcomer stays for the next round, where it is the tablespace opened.
            Close(w);
            continue;
        }
        ClearBoxes();
        const QString previewed = CompileWithPreview(w);
        EXPECT_TRUE(previewed.contains(QStringLiteral("CREATE TABLESPACE"))) << previewed.toStdString();
        EXPECT_FALSE(previewed.contains(QStringLiteral("RENAME"))) << previewed.toStdString();
        EXPECT_EQ(scalar(location.arg(Name)), B.Path()) << Boxes.join(u'|').toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->ObjectGone());
        EXPECT_FALSE(w->Modified());
        Close(w);
    }
}

namespace {

// One tablespace of the test's own in the first free folder, which another session renames.
class RenamedTablespaceRouteTest : public TablespacesRouteTest
{
protected:
    QStringList TablespaceNames() const override { return {Name}; }
    const QString Name = testdb::uniqueName(QStringLiteral("tsr"));
};

} // namespace

// The tablespace editor on its source page, and another session renames the tablespace and
// makes another under the old name in the second folder. The first 作成 says it was renamed and
// runs nothing. A text the user typed stays and is never run (its CREATE TABLESPACE names the
// other session's tablespace); an untouched one is written anew and made again under the name
// of now, in its folder. The other session's tablespace keeps its OID and folder. Before, the
// second 作成 dropped the user's tablespace (no transaction holds a tablespace's statements)
// and then failed to create it under the old name.
TEST_F(RenamedTablespaceRouteTest, ASourceTextWrittenBeforeARenameNeverReachesTheTablespaceUnderTheOldName)
{
    const QString renamed = Name + QStringLiteral("r");
    const QString state = QStringLiteral("SELECT oid || ':' || pg_tablespace_location(oid) FROM pg_tablespace WHERE spcname = '%1'");
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "a typed text" : "an untouched text");
        if (!typed) {
            // The tablespaces of the round before: the user's under its old name again.
            exec(QStringLiteral("DROP TABLESPACE %1").arg(Name));
            exec(QStringLiteral("ALTER TABLESPACE %2 RENAME TO %1").arg(Name, renamed));
        }
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        QPointer<TObjectEditor> w = qobject_cast<TObjectEditor *>(Conn->OpenObject(69, QString(), Name));
        Flush();
        ASSERT_FALSE(w.isNull());
        ShowPage(w, w->tabSource);
        if (typed)
            TypeAtEnd(w->txtSource, QStringLiteral(" -- typed"));
        const QString text = w->txtSource->text();
        const QString mine = scalar(state.arg(Name));
        exec(QStringLiteral("ALTER TABLESPACE %1 RENAME TO %2").arg(Name, renamed));
        exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(Name, QuoteLiteral(B.Path())));
        const QString newcomer = scalar(state.arg(Name));

        ClearBoxes();
        CompileWithPreview(w);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().contains(QStringLiteral("「%1」に変更されています").arg(renamed))) << Boxes.join(u'|').toStdString();
        ASSERT_FALSE(w.isNull());
        EXPECT_EQ(w->txtSource->text() == text, typed) << w->txtSource->text().toStdString();
        EXPECT_EQ(scalar(state.arg(renamed)), mine);

        ClearBoxes();
        CompileWithPreview(w);
        EXPECT_EQ(scalar(state.arg(Name)), newcomer) << Boxes.join(u'|').toStdString();
        if (typed) {
            ASSERT_FALSE(Boxes.isEmpty());
            EXPECT_TRUE(Boxes.last().contains(QStringLiteral("ソースの「%1」はこのオブジェクトではありません").arg(Name)))
                << Boxes.join(u'|').toStdString();
            EXPECT_EQ(scalar(state.arg(renamed)), mine);
            ASSERT_FALSE(w.isNull());
            EXPECT_EQ(w->txtSource->text(), text);
        } else {
            EXPECT_EQ(scalar(state.arg(renamed)).section(u':', 1), A.Path()) << Boxes.join(u'|').toStdString();
        }
        Close(w);
    }
}
