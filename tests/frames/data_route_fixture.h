#pragma once
// The data grids of the real program for route tests: the main window logged on to the test's
// schema with editable results whose posts commit at once (so psql sees them), and a table's
// data page opened as the user does (the tables' node, the table's row, データ表示).
#include "controls/dbgrid_clicks.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "support/testdb_program.h"
#include "support/typing.h"

#include <QAction>
#include <QLineEdit>

class DataRouteTest : public testdb::ProgramTest, public GridClicks
{
protected:
    void SetOptions(TkdOption &AOption) override
    {
        AOption.UpdateToCommit = true; // each post commits, so psql sees it
        AOption.UpdateMode = true;     // results open editable
    }
    // データを開く on the object AName listed under the node of kind ACode (45 tables, 47 views).
    bool OpenListedData(int ACode, const QString &AName)
    {
        EXPECT_TRUE(ClickTreeNode(ACode));
        EXPECT_TRUE(ClickListRow(AName));
        QAction *open = Conn->Action(QStringLiteral("actOpenData"));
        EXPECT_TRUE(open && open->isEnabled());
        if (!open)
            return false;
        open->trigger();
        Flush();
        return true;
    }
    // The data page of table ATable in its table editor.
    TfraData *OpenTableData(const QString &ATable)
    {
        if (!OpenListedData(45, ATable))
            return nullptr;
        // The table's own window (windows of other tables may stay open beside it).
        for (TfrmTable *w : Children<TfrmTable>())
            if (w->NameText() == ATable)
                return w->fraData;
        ADD_FAILURE() << "no table window of " << ATable.toStdString();
        return nullptr;
    }
    QString Psql(const QString &ASql) { return testdb::psqlValue(ASql, schema()); }
    // Text typed over the whole text of a cell as the user types it (the characters beyond
    // ASCII through the input method), then `AKey` (Down or Up: the record is posted).
    void TypeOver(TkdDBGridV &AGrid, int ARecord, int AItem, const QString &AText, int AKey)
    {
        ClickCell(AGrid, ARecord, AItem);
        ASSERT_NE(AGrid.InplaceEditor(), nullptr);
        QLineEdit *edit = AGrid.InplaceEditor()->Edit();
        edit->selectAll();
        typing::TypeText(edit, AText);
        Key(AKey);
    }
};
