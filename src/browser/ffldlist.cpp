// Column picker dialog.
#include "browser/ffldlist.h"

#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "core/kdwindowplace.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The settings path that ShowWindow hands to TStoredDialogSize; with another suffix, sizes stored
// under the present one would no longer be found.
QString LayoutKey()
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\FIELDLIST");
}

// Moves the selected (or all) items of `from` to the end of `to`, top to bottom.
void Move(QListWidget *from, QListWidget *to, bool all)
{
    // Row numbers are gathered before either list changes, because removing an item renumbers
    // those below it.
    QList<int> rows;
    for (int i = 0; i < from->count(); ++i)
        if (all || from->item(i)->isSelected())
            rows << i;
    // Only the text is carried over, into a new item, so anything else set on an item would be
    // lost in the move.
    for (int r : rows)
        to->addItem(from->item(r)->text());
    // Removal runs from the bottom up. With rows 1 and 3 chosen, row 3 goes first and row 1 is
    // still right; the other way round, old row 3 would have become row 2. takeItem gives up
    // ownership, hence the delete.
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        delete from->takeItem(rows.at(i));
}

} // namespace

// Takes two parameters, which ShowWindow passes as schema, then table name. The attnum and
// attisdropped tests leave out system columns and dropped ones, and the order is that of the
// table's definition. Because WHERE tests columns of A and N, the left joins act as inner joins:
// an unknown table gives no rows rather than a row of nulls.
QString TfrmFieldList::FieldSQL()
{
    return QStringLiteral(
        "SELECT A.attname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid LEFT JOIN "
        "pg_attribute A ON C.oid = A.attrelid WHERE A.attisdropped = 'false' AND C.relkind IN ('r', 'v', 't', 'f', 'p') "
        "AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 ORDER BY A.attnum");
}

TfrmFieldList::TfrmFieldList(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmFieldList"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    resize(353, 380);
    auto *box = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("表示する項目"), this), 1);
    lblAll = new QLabel(QStringLiteral("選択可能な項目"), this);
    top->addWidget(lblAll, 1);
    box->addLayout(top);
    auto *mid = new QHBoxLayout;
    lstSelect = new QListWidget(this);
    lstSelect->setObjectName(QStringLiteral("lstSelect"));
    lstSelect->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstAll = new QListWidget(this);
    lstAll->setObjectName(QStringLiteral("lstAll"));
    lstAll->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *bar = new QVBoxLayout;
    // Without a main form the button gets no icon, and the arrow text set below is what it shows.
    auto button = [this, bar](const char *hint, int image) {
        auto *b = new QToolButton(this);
        b->setToolTip(QString::fromUtf8(hint));
        if (TkdMainForm *host = TkdMainForm::Instance())
            b->setIcon(host->Image(image));
        bar->addWidget(b);
        return b;
    };
    bar->addStretch(1);
    btnInsAll = button("全て追加", 31);
    btnIns = button("追加", 32);
    btnDel = button("削除", 33);
    btnDelAll = button("全て削除", 34);
    btnInsAll->setText(QStringLiteral("<<"));
    btnIns->setText(QStringLiteral("<"));
    btnDel->setText(QStringLiteral(">"));
    btnDelAll->setText(QStringLiteral(">>"));
    bar->addStretch(1);
    mid->addWidget(lstSelect, 1);
    mid->addLayout(bar);
    mid->addWidget(lstAll, 1);
    box->addLayout(mid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnSelect = new QPushButton(QStringLiteral("選択(&S)"), this);
    btnExit = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    btnSelect->setFlat(true);
    btnExit->setFlat(true);
    bottom->addWidget(btnSelect);
    bottom->addWidget(btnExit);
    box->addLayout(bottom);

    // The slots take no argument, so a double click moves the list's whole selection, not
    // specifically the item clicked.
    connect(btnIns, &QToolButton::clicked, this, &TfrmFieldList::btnInsClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmFieldList::btnDelClick);
    connect(btnInsAll, &QToolButton::clicked, this, &TfrmFieldList::btnInsAllClick);
    connect(btnDelAll, &QToolButton::clicked, this, &TfrmFieldList::btnDelAllClick);
    connect(lstAll, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::btnInsClick);
    connect(lstSelect, &QListWidget::itemDoubleClicked, this, &TfrmFieldList::btnDelClick);
    // ShowWindow accepts only result 1. The 2 from the other button and the 0 QDialog gives for
    // Esc both leave the caller's list alone.
    connect(btnSelect, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnExit, &QPushButton::clicked, this, [this] { done(2); });
    lstAll->installEventFilter(this);
    lstSelect->installEventFilter(this);
}

bool TfrmFieldList::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (watched == lstAll && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            btnInsClick();
            // Returning true stops Enter here; passed on to the dialog, it could press a default
            // button and end the choice.
            return true;
        }
        if (watched == lstSelect && key == Qt::Key_Delete) {
            btnDelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmFieldList::btnInsClick() { Move(lstAll, lstSelect, false); }
void TfrmFieldList::btnDelClick() { Move(lstSelect, lstAll, false); }
void TfrmFieldList::btnInsAllClick() { Move(lstAll, lstSelect, true); }
void TfrmFieldList::btnDelAllClick() { Move(lstSelect, lstAll, true); }

// Splits Columns over the two lists, keeping the order of Columns, not of FieldList: columns a, b,
// c with the choice c, a show a, c on the left and b on the right. A name counts as chosen in
// plain or quoted form, and chosen names not in Columns are dropped.
void TfrmFieldList::Fill(const QStringList &Columns, const QStringList &FieldList)
{
    lstSelect->clear();
    lstAll->clear();
    for (const QString &c : Columns) {
        if (FieldList.contains(c) || FieldList.contains(QuoteIdentifier(c)))
            lstSelect->addItem(c);
        else
            lstAll->addItem(c);
    }
    // Every column chosen is shown as no choice.
    if (lstAll->count() == 0)
        btnDelAllClick();
}

// FieldList is both the initial choice and the result. AOwner is used unchecked, so it must not be
// null.
void TfrmFieldList::ShowWindow(TkdConnForm *AOwner, const QString &Schema, const QString &TableName,
                               QStringList &FieldList)
{
    TfrmFieldList form(DialogOwner());
    TRecParam rec = AOwner->RecParam();
    rec.strSchema = Schema;
    rec.strObjNm = TableName;
    form.setWindowTitle(QStringLiteral("項目一覧 - ") + FormatRecParam(rec, 3));
    if (TkdMainForm *host = TkdMainForm::Instance())
        form.setWindowIcon(host->Image(12));
    // The stored size; the place always follows the connection window: its client area's
    // corner, a caption's height to the right.
    TStoredDialogSize size(&form, LayoutKey(), [&form, AOwner](TkdRegistry &) { PlaceAtClientCorner(&form, AOwner->Widget()); });
    QStringList columns;
    {
        // The names are copied out and the query closed before exec, so it does not stay open
        // while the user chooses.
        db::Query *q = AOwner->OpenSQL(FieldSQL(), {Schema, TableName});
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r)
            columns << q->valueString(r, 0);
        q->close();
    }
    form.Fill(columns, FieldList);
    // An empty choice leaves FieldList as it was, so the dialog cannot clear it. Names are written
    // back unquoted, even those that came in quoted.
    if (form.exec() == 1 && form.lstSelect->count() > 0) {
        FieldList.clear();
        for (int i = 0; i < form.lstSelect->count(); ++i)
            FieldList << form.lstSelect->item(i)->text();
    }
}
