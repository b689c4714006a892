// The table editor's storage page on the real program: a table opened from the connection
// window's list shows where it is stored (its own tablespace, or the database's default),
// and applying other changes never moves it; a tablespace chosen on the page does. A change
// on the storage or privileges page alone offers 作成.
#include "browser/fddlpreview.h"
#include "controls/kdchklst.h"
#include "controls/kdstdctl.h"
#include "controls/kdcomctrls.h"
#include "frames/grant_frame.h"
#include "editors/table_editor.h"
#include "frames/storage_frame.h"
#include "support/modal.h"
#include "support/testdb_program.h"

#include <Qsci/qsciscintilla.h>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>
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

TEST_F(TableStorageRouteTest, OtherChangesKeepTheTableWhereItIsAndAChosenTablespaceMovesIt)
{
    TfrmTable *w = OpenTable(QStringLiteral("placed"));
    ASSERT_NE(w, nullptr);
    // A comment typed on the definition page: the storage page stays as loaded.
    w->pagObject->setCurrentWidget(w->tabDefine);
    w->txtComment->setText(QStringLiteral("移動しない"));
    const QString kept = Compile(w);
    EXPECT_TRUE(kept.contains(QStringLiteral("COMMENT ON TABLE"))) << kept.toStdString();
    EXPECT_FALSE(kept.contains(QStringLiteral("TABLESPACE"))) << kept.toStdString();
    EXPECT_EQ(StoredIn(QStringLiteral("placed")), Tbs);
    EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.placed'::regclass, 'pg_class')").arg(schema())),
              QStringLiteral("移動しない"));
    // After the compile the page still shows the table's tablespace.
    EXPECT_EQ(w->fraStorage->cmbTBS->currentText(), Tbs);

    // pg_default chosen from the drop-down list moves the table, rows and all.
    w->pagObject->setCurrentWidget(w->tabStorage);
    TkdComboBox *box = w->fraStorage->cmbTBS;
    box->showPopup();
    Flush();
    box->hidePopup();
    const int item = box->findText(QStringLiteral("pg_default"));
    ASSERT_GE(item, 0);
    box->setCurrentIndex(item);
    EXPECT_TRUE(w->Modified());
    // 作成 is offered for a change made on the storage page alone.
    EXPECT_TRUE(w->actCompile->isEnabled());
    const QString moved = Compile(w);
    EXPECT_TRUE(moved.contains(QStringLiteral("SET TABLESPACE pg_default")))
        << moved.toStdString() << Boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(StoredIn(QStringLiteral("placed")), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.placed").arg(schema())), QStringLiteral("2"));
    Close(w);
}

// A change made on one of the pages whose frames mark the window modified themselves (the
// storage page, the privileges page) offers 作成 like any other change.
TEST_F(TableStorageRouteTest, AChangeOnAFramesPageAloneOffersCompile)
{
    const struct {
        const char *name;
        std::function<void(TfrmTable *)> change;
    } cases[] = {
        {"tablespace chosen",
         [](TfrmTable *w) {
             w->pagObject->setCurrentWidget(w->tabStorage);
             Flush();
             TkdComboBox *box = w->fraStorage->cmbTBS;
             box->showPopup();
             Flush();
             box->hidePopup();
             box->setCurrentIndex(box->findText(QStringLiteral("pg_default")));
         }},
        {"privilege ticked",
         [](TfrmTable *w) {
             w->pagObject->setCurrentWidget(w->tabGrant);
             Flush();
             QTreeWidget *users = w->fraGrant->lstGrant;
             ASSERT_GT(users->topLevelItemCount(), 0);
             QTest::mouseClick(users->viewport(), Qt::LeftButton, {},
                               users->visualItemRect(users->topLevelItem(0)).center());
             TkdCheckListBox *privileges = w->fraGrant->chkGrant;
             ASSERT_TRUE(privileges->isEnabled());
             privileges->setFocus();
             privileges->setCurrentRow(0);
             QTest::keyClick(privileges, Qt::Key_Space);
             Flush();
         }},
    };
    for (const auto &c : cases) {
        TfrmTable *w = OpenTable(QStringLiteral("placed"));
        ASSERT_NE(w, nullptr) << c.name;
        c.change(w);
        EXPECT_TRUE(w->Modified()) << c.name;
        EXPECT_TRUE(w->actCompile->isEnabled()) << c.name;
        Close(w);
    }
}
