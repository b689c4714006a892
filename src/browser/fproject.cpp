// Schema filter dialog of the object tree.
#include "browser/fproject.h"

#include "browser/objtree.h"
#include "browser/side_button_dialog.h"
#include "core/kdconnservices.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user tick the schemas that the object tree is to show and stores the ticked ones per
// database. ShowWindow fills the check list from its callback, runs the dialog, and writes the
// list only when exec gives 1, which btnOkClick produces once at least one box is ticked. Each row
// keeps the plain schema name in Qt::UserRole; Ticked reads that and not the caption, which may
// carry quotes.
TfrmProject::TfrmProject(QWidget *AParent) : QDialog(AParent)
{
    const TSideButtonFrame frame = BuildSideButtonFrame(this, QStringLiteral("frmProject"),
                                                        QStringLiteral("表示スキーマ設定"), 352, 304, QStringLiteral("OK"));
    btnOk = frame.Ok;
    btnCancel = frame.Cancel;
    frame.Controls->addWidget(new QLabel(QStringLiteral("表示するスキーマ"), this));
    chkUserList = new QListWidget(this);
    chkUserList->setObjectName(QStringLiteral("chkUserList"));
    frame.Controls->addWidget(chkUserList, 1);
    connect(btnOk, &QPushButton::clicked, this, &TfrmProject::btnOkClick);
}

QStringList TfrmProject::Ticked() const
{
    QStringList names;
    for (int i = 0; i < chkUserList->count(); ++i)
        if (chkUserList->item(i)->checkState() == Qt::Checked)
            names << chkUserList->item(i)->data(Qt::UserRole).toString();
    return names;
}

void TfrmProject::btnOkClick()
{
    // The dialog stays open on an empty choice, so OK cannot store an empty schema list.
    if (Ticked().isEmpty()) {
        ShowMessageBox(QStringLiteral("所属するスキーマを最低一つは選択して下さい。"), MB_ICONWARNING | MB_OK);
        chkUserList->setFocus();
        return;
    }
    done(1);
}

bool TfrmProject::ShowWindow(TkdConnServices *AOwner,
                             const std::function<void(QStringList &)> &GetSchemaInfo,
                             const QString & /*ProjectName*/)
{
    TfrmProject form(DialogOwner());
    QStringList schemas;
    if (GetSchemaInfo)
        GetSchemaInfo(schemas);
    const QString database = AOwner ? AOwner->ConnectionParam(QStringLiteral("Database")) : QString();
    const QStringList stored = ReadStoredSchemas(database);
    for (const QString &name : schemas) {
        // Shown as the tree shows a schema (quoted where the name needs it: "la" and "la " are
        // two lines that look apart); the name itself is what is stored.
        auto *item = new QListWidgetItem(CaptionName(name), form.chkUserList);
        item->setData(Qt::UserRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Stored names without a row are lost on OK: with a and b stored and b and c listed, b
        // starts ticked and a is not written back.
        item->setCheckState(stored.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    if (form.exec() != 1)
        return false;
    WriteStoredSchemas(database, form.Ticked());
    return true;
}
