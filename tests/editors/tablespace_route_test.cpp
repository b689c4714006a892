// The table editor's storage page with tablespaces of the test's own in free folders of the
// sandbox: a name chosen from the page's list is the tablespace the table goes into.
#include "editors/table_storage_fixture.h"
#include "editors/tablespace_fixture.h"
#include "frames/storage_frame.h"
#include "controls/kdstdctl.h"

#include <gtest/gtest.h>

namespace {

// Two tablespaces whose names differ only by a trailing blank, in free folders of the sandbox.
class LookAlikeTablespaceRouteTest : public TableStorageRouteTest
{
protected:
    void BeforeLogon() override
    {
        TableStorageRouteTest::BeforeLogon();
        TakeTwoTablespaceFolders(A, B);
        if (HasFatalFailure())
            return;
        testdb::ConnPtr c = testdb::connect();
        for (const TTablespaceFolder *f : {&A, &B})
            DropTablespacesAt(c.get(), f->Path());
        Plain = testdb::uniqueName(QStringLiteral("tsx"));
        Blank = Plain + QLatin1Char(' ');
        exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(QuoteIdentifier(Plain, true), QuoteLiteral(A.Path())));
        exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(QuoteIdentifier(Blank, true), QuoteLiteral(B.Path())));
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
    QString Plain, Blank;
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

