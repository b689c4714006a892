// The object list keeps the rows the user picked while the windows its commands open come and
// go: a table editor opened by Enter and closed again, a print of the picked objects to PDF.
// The commands of the object menu stay enabled for them. Before, the list came back with no
// row selected, and Alt+O's commands stayed greyed until a row was picked again.
#include "controls/fprint.h"
#include "controls/kdprinter.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "support/modal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ObjectListSelectionRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (const char *name : {"alpha", "beta", "gamma"})
            exec(QStringLiteral("CREATE TABLE %1.%2 (id int)").arg(schema(), QLatin1String(name)));
    }
    // The names of the selected rows, in list order.
    QStringList Selected() const
    {
        QStringList names;
        for (int row : Conn->lstObject->SelectedRows())
            names << Conn->lstObject->Model()->Row(row).Caption;
        return names;
    }
    // The object menu's commands for a selection are enabled.
    bool CommandsEnabled() const
    {
        Conn->mnuObjectClick();
        for (const char *name : {"actOpenDefine", "actDelete", "actScript", "actPrint"})
            if (!Conn->Action(QString::fromLatin1(name))->isEnabled())
                return false;
        return true;
    }
};

} // namespace

TEST_F(ObjectListSelectionRouteTest, TheSelectionOutlivesAnOpenedEditorAndAPrint)
{
    // Enter on beta opens its editor; the editor closed, beta is still the row picked.
    auto *editor = OpenListed<TfrmTable>(45, QStringLiteral("beta"));
    ASSERT_NE(editor, nullptr);
    CloseFrame(editor);
    ASSERT_TRUE(WaitFor([this] { return ActiveWindow() == Conn; }, 20000));
    EXPECT_EQ(Selected(), QStringList{QStringLiteral("beta")}) << "after the editor closed";
    EXPECT_TRUE(CommandsEnabled()) << "after the editor closed";

    // Two rows picked and printed to a PDF file: both stay picked.
    ASSERT_TRUE(ClickListRow(QStringLiteral("gamma"), Qt::ControlModifier));
    ASSERT_EQ(Selected(), (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")}));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("objects.pdf"));
    auto previous = TfrmPrint::SetFileNameHook([&](QWidget *, const QString &) { return pdf; });
    const bool answered = WhileModalShows<TfrmPrint>([this] { Conn->Action(QStringLiteral("actPrint"))->trigger(); },
                                                     [](TfrmPrint *d) {
                                                         d->cmbPrinterName->setCurrentIndex(
                                                             d->cmbPrinterName->findText(TkdPrinter::PdfPrinterName()));
                                                         d->btnOk->click();
                                                     });
    TfrmPrint::SetFileNameHook(previous);
    Flush();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(QFile::exists(pdf)) << editorroute::Joined(Boxes).toStdString();
    EXPECT_EQ(Selected(), (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")})) << "after the print";
    EXPECT_TRUE(CommandsEnabled()) << "after the print";
}
