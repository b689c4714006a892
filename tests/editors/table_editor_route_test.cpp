// The table editor's storage page on the real program: a table opened from the connection
// window's list shows where it is stored (its own tablespace, or the database's default).
#include "browser/fddlpreview.h"
#include "controls/kdstdctl.h"
#include "editors/table_editor.h"
#include "frames/storage_frame.h"
#include "support/modal.h"
#include "support/testdb_program.h"

#include <Qsci/qsciscintilla.h>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class TableStorageRouteTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        option.UpdateToCommit = true;
        option.ShowDDL = true;
        option.CloseDDL = true;
    }
    void BeforeLogon() override
    {
        // The sandbox's tablespace is part of the test set-up: without it the test fails.
        Tbs = testdb::params().tablespace;
        ASSERT_FALSE(Tbs.isEmpty()) << "VANTOR_TBS is not set: scripts/pg-sandbox.sh makes the sandbox's tablespace";
        exec(QStringLiteral("CREATE TABLE %1.placed (a int) TABLESPACE %2").arg(schema(), Tbs));
        exec(QStringLiteral("INSERT INTO %1.placed VALUES (1), (2)").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.plain (a int)").arg(schema()));
    }
    // Opens the table the way the user does: the tables' node, the list row, Enter.
    TfrmTable *OpenTable(const QString &name)
    {
        if (!ClickTreeNode(45) || !ClickListRow(name))
            return nullptr;
        Conn->lstObject->setFocus();
        Key(Qt::Key_Return);
        auto *w = qobject_cast<TfrmTable *>(ActiveWindow());
        if (w) {
            w->pagObject->setCurrentWidget(w->tabStorage);
            Flush();
        }
        return w;
    }
    void Close(TfrmTable *w)
    {
        w->SetModified(false);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sub->close();
        Flush();
    }
    // Runs 作成 and answers the preview with OK; returns the previewed text.
    QString Compile(TfrmTable *w)
    {
        QString previewed;
        OnModalDialog<TfrmDDLPreview>([&previewed](TfrmDDLPreview *d) {
            previewed = d->txtLog->text();
            d->btnOK->click();
        });
        w->actCompile->trigger();
        Flush();
        return previewed;
    }
    // Where the table is stored: the tablespace's name, or "" for the database's default.
    QString StoredIn(const QString &table)
    {
        return scalar(QStringLiteral("SELECT COALESCE(t.spcname, '') FROM pg_class c LEFT JOIN pg_tablespace t "
                                     "ON t.oid = c.reltablespace WHERE c.oid = '%1.%2'::regclass")
                          .arg(schema(), table));
    }
    QString Tbs;
};

} // namespace

TEST_F(TableStorageRouteTest, TheStoragePageShowsWhereTheTableIsStored)
{
    const QString databaseDefault = scalar(QStringLiteral(
        "SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace "
        "WHERE d.datname = current_database()"));
    ASSERT_FALSE(databaseDefault.isEmpty());
    const struct {
        QString table, shown;
    } cases[] = {{QStringLiteral("placed"), Tbs}, {QStringLiteral("plain"), databaseDefault}};
    for (const auto &c : cases) {
        TfrmTable *w = OpenTable(c.table);
        ASSERT_NE(w, nullptr) << c.table.toStdString();
        TkdComboBox *box = w->fraStorage->cmbTBS;
        EXPECT_EQ(box->currentText(), c.shown) << c.table.toStdString();
        EXPECT_FALSE(w->Modified()) << c.table.toStdString();
        if (c.table == QLatin1String("placed")) {
            const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
            if (!dir.isEmpty() && QDir().mkpath(dir))
                w->grab().save(dir + QStringLiteral("/table-storage-page.png"));
        }
        // The list fills on the drop-down and keeps the shown name.
        box->showPopup();
        Flush();
        box->hidePopup();
        EXPECT_TRUE(box->findText(Tbs) >= 0 && box->findText(databaseDefault) >= 0) << c.table.toStdString();
        EXPECT_EQ(box->currentText(), c.shown) << c.table.toStdString();
        EXPECT_FALSE(w->Modified()) << c.table.toStdString();
        Close(w);
    }
}
