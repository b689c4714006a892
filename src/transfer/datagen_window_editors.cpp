// The generator window's behaviour: the mode, the column list and the kind pages mapped onto
// the column model, the pickers, the input checks, the settings file and the runs.
#include "transfer/datagen_window.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/log_appender.h"
#include "controls/tool_window.h"
#include "core/kddoc.h"
#include "core/kdcallwait.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "platform/file_write.h"
#include "core/kdsub_text.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "transfer/datagen_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>

#include <cmath>

namespace {

// The column order of lstColumn. FillColumnList passes the texts of a new row in this order, so a
// value added or moved here needs the same change there. The lcName cell also carries the row's
// model index under Qt::UserRole.
enum TListCol { lcName = 0, lcType, lcNotNull, lcKind, lcParam };

// Zero is shown as an empty box, so a bound of 0 and one that was not given look the same in the
// editors. InputCheck reads a "to" of 0 in the same sense, as no upper bound.
QString NumberEditText(double V)
{
    return V == 0 ? QString() : KdFloatToPlainText(V);
}

// A date-time as the pickers give it: seconds kept, milliseconds dropped.
QDateTime Composed(const QDate &Date, const QTime &Time)
{
    // The three-argument QTime sets the milliseconds to 0: 10:20:30.456 becomes 10:20:30.000.
    // ShowColumnEditors starts the time pickers from the current time, whose fraction would
    // otherwise get into the stored range.
    return QDateTime(Date, QTime(Time.hour(), Time.minute(), Time.second()));
}

// The date and time kinds that draw from a range and so need a "to" value. The sequence kinds have
// a start alone, and cmbSetTypeSelect hides their "to" pickers.
bool IsRandomDateKind(TSetType K)
{
    return K == stRandDate || K == stRandTime || K == stRandDtTm;
}

} // namespace

// ---- wiring ------------------------------------------------------------------------------

void TfrmDataGenerate::ConnectControls()
{
    // Turns a method into a slot without arguments, so one form fits signals of different
    // signatures; Qt drops the surplus arguments. An exception from the method, such as the EAbort
    // that Refuse throws, passes through GuardedCall before it could reach Qt's event loop.
    auto guarded = [this](void (TfrmDataGenerate::*Method)()) {
        return [this, Method] { GuardedCall([this, Method] { (this->*Method)(); }); };
    };
    connect(btnExec, &QToolButton::clicked, this, guarded(&TfrmDataGenerate::btnExecClick));
    connect(btnTest, &QToolButton::clicked, this, guarded(&TfrmDataGenerate::btnTestClick));
    connect(btnExit, &QToolButton::clicked, this, [this] { close(); });
    for (QRadioButton *r : {rdoNormal, rdoMaster, rdoUpdate})
        connect(r, &QRadioButton::toggled, this, [this](bool On) {
            // A change of mode toggles two buttons, one off and one on. Reacting to the one that
            // goes on runs the handler once, when Mode() already gives the new mode.
            if (On)
                GuardedCall([this] { rdoNormalClick(); });
        });
    // A click makes the row current before it selects it, a key selects before it makes the
    // row current: the panel follows both signals, and shows the selected row.
    connect(lstColumn, &QTreeWidget::currentItemChanged, this, guarded(&TfrmDataGenerate::FollowCurrentRow));
    connect(lstColumn, &QTreeWidget::itemSelectionChanged, this, guarded(&TfrmDataGenerate::FollowCurrentRow));
    // activated comes from a choice by the user, not from setCurrentIndex or a refill, so loading
    // a row into the panel does not pass for a change of kind.
    connect(cmbSetType, &QComboBox::activated, this, guarded(&TfrmDataGenerate::cmbSetTypeSelect));
    connect(cmbStrType, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            StrControlsFollow();
            StoreColumnEditors();
        });
    });
    connect(updNull, &QSpinBox::valueChanged, this, guarded(&TfrmDataGenerate::StoreColumnEditors));
    // Every other editor of the kind pages stores at once.
    const auto change = guarded(&TfrmDataGenerate::OnChange);
    for (TkdNumEdit *e : {txtNumFrom, txtNumTo, txtMarume})
        connect(e, &QLineEdit::textChanged, this, change);
    for (QCheckBox *c : {chkZeros, chkPrefix, chkStrFull})
        connect(c, &QCheckBox::toggled, this, change);
    connect(txtPrefix, &QLineEdit::textChanged, this, change);
    connect(txtTemplateSep, &QLineEdit::textChanged, this, change);
    for (QDateEdit *d : {dtpFromDate, dtpToDate, dtpFromDt, dtpToDt})
        connect(d, &QDateEdit::dateChanged, this, change);
    for (QTimeEdit *t : {dtpFromTime, dtpToTime, dtpFromTm, dtpToTm})
        connect(t, &QTimeEdit::timeChanged, this, change);
    for (QComboBox *c : {cmbTemplate1, cmbTemplate2, cmbColumn})
        connect(c, &QComboBox::currentTextChanged, this, change);
    for (QComboBox *c : {static_cast<QComboBox *>(cmbLinkOwner), static_cast<QComboBox *>(cmbLinkTable),
                         static_cast<QComboBox *>(cmbLinkColumn)})
        connect(c, &QComboBox::currentTextChanged, this, change);
    connect(txtVariable, &QsciScintilla::textChanged, this, change);
    // A length of 0 is wiped as soon as it is the whole text; "10" stays, since the comparison is
    // with the full text. Unlike the other edits this one does not store on textChanged but
    // through OnEditExit below.
    connect(txtStrDigit, &QLineEdit::textChanged, this, [this](const QString &Text) {
        if (Text == QLatin1String("0"))
            txtStrDigit->clear();
    });
    OnEditExit(txtStrDigit, this, [this] { StoreColumnEditors(); });
    connect(grdIn, &TkdStringGrid::OnSetEditText, this, [this](TkdStringGrid *, int, int ARow, const QString &) {
        GuardedCall([this, ARow] {
            // Typing into the last row adds an empty one below it.
            if (ARow == grdIn->RowCount() - 1 && !grdIn->Cells(0, ARow).isEmpty())
                grdIn->SetRowCount(grdIn->RowCount() + 1);
            // The empty row added above does not reach the model: StoreColumnEditors cuts empty
            // rows off the end, so A, B and a blank row are stored as A, B.
            StoreColumnEditors();
        });
    });
    // The row counts take no sign.
    for (TkdNumEdit *e : {txtCount, txtCountFrom, txtCountTo})
        connect(e, &QLineEdit::textChanged, this, [e](const QString &Text) {
            // setText fires textChanged again, so several signs go one by one: "--5" becomes "-5",
            // and the nested call makes it "5".
            if (Text.startsWith(QLatin1Char('-')))
                e->setText(Text.mid(1));
        });

    // Pickers: the lists are read when they drop down.
    auto owner = [this] { return dynamic_cast<TfrmObject *>(OwnerForm()); };
    auto fill = &ReplaceDropDownItems;
    cmbMasterSchema->OnDropDown = [this, owner, fill] {
        QStringList list;
        // The owner may be a form other than a TfrmObject; the cast then gives null and the
        // drop-down list is filled with nothing.
        if (TfrmObject *o = owner())
            o->GetSchemaInfo(list, false);
        fill(cmbMasterSchema, list);
    };
    cmbLinkOwner->OnDropDown = [this, owner, fill] {
        QStringList list;
        if (TfrmObject *o = owner())
            o->GetSchemaInfo(list, false);
        fill(cmbLinkOwner, list);
    };
    cmbMasterTable->OnDropDown = [this, owner, fill] {
        QStringList list;
        if (TfrmObject *o = owner())
            o->GetObject(list, cmbMasterSchema->currentText(), QStringLiteral("TABLE"));
        fill(cmbMasterTable, list);
    };
    // A link may draw its values from a view as well as a table, so both are offered, tables
    // first. The parent table's picker above offers tables alone.
    cmbLinkTable->OnDropDown = [this, owner, fill] {
        QStringList tables, views;
        if (TfrmObject *o = owner()) {
            o->GetObject(tables, cmbLinkOwner->currentText(), QStringLiteral("TABLE"));
            o->GetObject(views, cmbLinkOwner->currentText(), QStringLiteral("VIEW"));
        }
        fill(cmbLinkTable, tables + views);
    };
    cmbLinkColumn->OnDropDown = [this, fill] {
        fill(cmbLinkColumn, ReadColumnNames(OwnerForm(), cmbLinkOwner->currentText(), cmbLinkTable->currentText()));
        // The refill works on the box whose text is the stored column name. Storing afterwards
        // makes the model agree with what the box holds now.
        StoreColumnEditors();
    };
    // A choice in either box refills cmbColumn with the parent's columns. Text set by the program
    // does not fire activated, which is why LoadPrm calls cmbMasterTableSelect itself.
    for (QComboBox *c : {static_cast<QComboBox *>(cmbMasterSchema), static_cast<QComboBox *>(cmbMasterTable)})
        connect(c, &QComboBox::activated, this, guarded(&TfrmDataGenerate::cmbMasterTableSelect));

    // The rows of a test run are only shown: no sort by a title, no editor on a double click,
    // no column menu (the copy is gone once they are shown).
    for (TkdDBGridBase *g : {static_cast<TkdDBGridBase *>(fraData->grdData1()), static_cast<TkdDBGridBase *>(fraData->grdData2())}) {
        g->OnDblClick = nullptr;
        for (QHeaderView *h : {g->horizontalHeader(), g->verticalHeader()})
            h->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    fraData->grdData1()->OnTitleClick = nullptr;
    fraData->grdData2()->OnTitleClick = nullptr;
}

// ---- the column list -----------------------------------------------------------------------

void TfrmDataGenerate::FillColumnList()
{
    TkdMainForm *host = TkdMainForm::Instance();
    lstColumn->setUpdatesEnabled(false);
    lstColumn->clear();
    // The kind and parameter cells stay empty here. They are filled from the model by
    // RefreshRowTexts, or by StoreColumnEditors when the row goes through the panel.
    for (std::size_t i = 0; i < FModel.Columns.size(); ++i) {
        const TColParams &c = FModel.Columns[i];
        auto *item = new TkdListItem(lstColumn, {c.ColumnName, c.TypeText, c.NotNull ? QStringLiteral("Y") : QString(),
                                                     QString(), QString()});
        item->setData(lcName, Qt::UserRole, int(i)); // the row keeps its entry whatever the order
        item->setTextAlignment(lcNotNull, Qt::AlignCenter);
        if (host && FModel.IsPrimary(c.ColumnName))
            item->setIcon(lcName, host->Image(46));
    }
    lstColumn->setUpdatesEnabled(true);
}

// Reads the selection and not Qt's current item, because the two can differ for a moment between
// the signals of one click or key. Callers must expect nullptr.
QTreeWidgetItem *TfrmDataGenerate::CurrentRow() const
{
    // The list selects one row at most.
    const QList<QTreeWidgetItem *> selected = lstColumn->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// The shown row is kept as a model index and looked up at each use, so no item pointer is left
// dangling when the list is cleared and filled again.
QTreeWidgetItem *TfrmDataGenerate::ShownRow() const
{
    return FShownIndex < 0 ? nullptr : RowOf(FShownIndex);
}

// Maps a row to its column through the index stored in the row, not through its position. A null
// row or an index outside the model gives nullptr. The result points into FModel.Columns and must
// not be kept across a change of that vector's size.
TColParams *TfrmDataGenerate::Entry(QTreeWidgetItem *Row)
{
    if (!Row)
        return nullptr;
    const int i = Row->data(lcName, Qt::UserRole).toInt();
    return i >= 0 && std::size_t(i) < FModel.Columns.size() ? &FModel.Columns[std::size_t(i)] : nullptr;
}

// The reverse of Entry: a search through the rows for the stored index, since the position of a
// row need not equal its model index. Returns nullptr when no row carries it.
QTreeWidgetItem *TfrmDataGenerate::RowOf(int ModelIndex) const
{
    for (int r = 0; r < lstColumn->topLevelItemCount(); ++r)
        if (lstColumn->topLevelItem(r)->data(lcName, Qt::UserRole).toInt() == ModelIndex)
            return lstColumn->topLevelItem(r);
    return nullptr;
}

// setCurrentItem can already run FollowCurrentRow through its signals. setSelected then makes sure
// that the row is also the selected one, which is what CurrentRow reads. A null Row leaves no
// current item.
void TfrmDataGenerate::SelectRow(QTreeWidgetItem *Row)
{
    lstColumn->setCurrentItem(Row);
    if (Row)
        Row->setSelected(true);
}

// Rewrites the kind and parameter texts for the present mode without touching the model. A column
// set to a parent value therefore goes blank outside the per-parent mode, and its text comes back
// when the mode does, as long as nothing was stored over the entry meanwhile.
void TfrmDataGenerate::RefreshRowTexts()
{
    const TGenMode mode = Mode();
    for (int r = 0; r < lstColumn->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = lstColumn->topLevelItem(r);
        const TColParams *c = Entry(item);
        if (!c)
            continue;
        // A parent value outside the per-parent mode counts as 未指定 and shows nothing.
        const bool shown = EffectiveKind(*c, mode) != stNone;
        item->setText(lcKind, shown ? KindName(c->SetType) : QString());
        item->setText(lcParam, shown ? ParameterText(*c) : QString());
    }
}

// Normal is the fallback: it is the answer also when none of the three buttons is checked.
TGenMode TfrmDataGenerate::Mode() const
{
    return rdoMaster->isChecked() ? TGenMode::Master : rdoUpdate->isChecked() ? TGenMode::Update : TGenMode::Normal;
}

// ---- opening and the mode ----------------------------------------------------------------

void TfrmDataGenerate::FirstActivate()
{
    if (FActivated)
        return;
    // Set before LoadPrm, which can open a message box. The window may be activated again when
    // that box closes, and the load must not start a second time.
    FActivated = true;
    LoadPrm();
    // Called outright because toggled fires only on a change: when the stored mode equals the one
    // already checked, no signal would enable the right inputs. FReady follows last, once
    // settings, mode and panel agree.
    rdoNormalClick();
    FReady = true;
    // The window opens in the count of the mode the stored settings chose, the value the user
    // gives first (実行 refuses without it): the tool bar's 実行, first in the Tab order, showed
    // no focus frame and took every key typed at once.
    QWidget *first = txtCount->isEnabled() ? static_cast<QWidget *>(txtCount)
                     : txtCountFrom->isEnabled() ? static_cast<QWidget *>(cmbMasterSchema)
                                                 : static_cast<QWidget *>(txtWhere);
    if (first->isEnabled())
        first->setFocus(Qt::OtherFocusReason);
}

// Brings the window in line with the chosen mode: first the inputs of that mode, then the list
// texts, the parent's column names and the kind panel. The order of the last two matters, because
// the panel looks up a stored parent column in cmbColumn, which must be filled by then.
void TfrmDataGenerate::rdoNormalClick()
{
    const TGenMode mode = Mode();
    lblCount->setEnabled(mode == TGenMode::Normal);
    txtCount->setEnabled(mode == TGenMode::Normal);
    for (QWidget *w : std::initializer_list<QWidget *>{lblMaster, cmbMasterSchema, cmbMasterTable, lblCount2, lblCount3,
                                                       txtCountFrom, txtCountTo})
        w->setEnabled(mode == TGenMode::Master);
    lblWhere->setEnabled(mode == TGenMode::Update);
    txtWhere->setEnabled(mode == TGenMode::Update);
    RefreshRowTexts();
    cmbMasterTableSelect();
    if (CurrentRow()) {
        // The editors follow the mode's kinds; the model stays as it is.
        FChanging = true;
        // With FChanging set, the StoreColumnEditors call that ends the reload returns at once.
        // Otherwise a kind not offered in the new mode would be stored as 未指定, and a mere look at
        // another mode would lose the setting. The Reset guard clears the flag even if the reload
        // throws.
        struct Reset {
            bool &f;
            ~Reset() { f = false; }
        } reset{FChanging};
        lstColumnSelectItem();
    }
}

// Refills the parent's column names and keeps the chosen one if the new table has a column of the
// same name; if not, findText gives -1 and the box shows no choice. Signals are blocked because
// clear() would otherwise run OnChange and store an empty column name in the shown entry.
void TfrmDataGenerate::cmbMasterTableSelect()
{
    const QString text = cmbColumn->currentText();
    const QSignalBlocker block(cmbColumn);
    cmbColumn->clear();
    cmbColumn->addItems(ReadColumnNames(OwnerForm(), cmbMasterSchema->currentText(), cmbMasterTable->currentText()));
    cmbColumn->setCurrentIndex(cmbColumn->findText(text));
}

// Both list signals arrive here, often for the same click. Comparing the selected row's index with
// FShownIndex lets the first one load the panel and makes the second do nothing; -1 stands for no
// row on either side.
void TfrmDataGenerate::FollowCurrentRow()
{
    const QTreeWidgetItem *row = CurrentRow();
    if ((row ? row->data(lcName, Qt::UserRole).toInt() : -1) != FShownIndex)
        lstColumnSelectItem();
}

// Loads the kind panel for the selected row. FShownIndex is set before anything else because
// ShowColumnEditors, cmbSetTypeSelect and StoreColumnEditors find their column through ShownRow.
void TfrmDataGenerate::lstColumnSelectItem()
{
    // The panel shows the selected row from here on, and its editors store into it; without
    // a selected row it shows nothing and waits, as when the window opens.
    QTreeWidgetItem *row = CurrentRow();
    const TColParams *c = Entry(row);
    FShownIndex = c ? row->data(lcName, Qt::UserRole).toInt() : -1;
    lblSetType->setEnabled(c != nullptr);
    cmbSetType->setEnabled(c != nullptr);
    {
        // The list of kinds depends on the column and the mode, so it is rebuilt on each load. It
        // must be complete before ShowColumnEditors, which picks the column's kind from it by
        // name.
        const QSignalBlocker block(cmbSetType);
        cmbSetType->clear();
        if (c)
            for (TSetType k : KindsOffered(FModel, *c, Mode()))
                cmbSetType->addItem(KindName(k));
    }
    const bool nullable = c && !c->NotNull && c->SetType != stNone && c->SetType != stVar;
    lblNull->setEnabled(nullable);
    updNull->setEnabled(nullable);
    ShowColumnEditors();
}

// ---- editors and model -------------------------------------------------------------------

void TfrmDataGenerate::ShowColumnEditors()
{
    // Model to controls: empties the editors, fills those of the column's kind and lets
    // cmbSetTypeSelect choose the page. The previous FChanging is kept, since rdoNormalClick calls
    // with the flag already set and needs it to stay set until it is done.
    const bool outer = FChanging;
    FChanging = true;
    {
        // FChanging stops the handlers that test it, and the blockers keep the signals of these
        // controls from being sent at all. They are released at the end of this block, before
        // cmbSetTypeSelect runs.
        std::vector<std::unique_ptr<QSignalBlocker>> blocks;
        for (QObject *o : std::initializer_list<QObject *>{
                 cmbSetType, updNull, txtNumFrom, txtNumTo, txtMarume, txtPrefix, txtStrDigit, chkZeros, chkStrFull,
                 chkPrefix, cmbStrType, txtVariable, cmbColumn, cmbTemplate1, cmbTemplate2, txtTemplateSep,
                 cmbLinkOwner, cmbLinkTable, cmbLinkColumn, dtpFromDate, dtpToDate, dtpFromTime, dtpToTime, dtpFromDt,
                 dtpFromTm, dtpToDt, dtpToTm, grdIn})
            blocks.push_back(std::make_unique<QSignalBlocker>(o));
        for (TkdStrEdit *e : {static_cast<TkdStrEdit *>(txtNumFrom), static_cast<TkdStrEdit *>(txtNumTo),
                              static_cast<TkdStrEdit *>(txtMarume), txtPrefix, static_cast<TkdStrEdit *>(txtStrDigit)})
            e->clear();
        // Everything is reset first, whatever the kind, so that no value of the row shown before
        // stays in a control and is stored into this one.
        chkZeros->setChecked(false);
        chkStrFull->setChecked(false);
        chkPrefix->setChecked(false);
        cmbStrType->setCurrentIndex(0);
        txtVariable->clear();
        cmbColumn->setCurrentIndex(-1);
        cmbTemplate1->setCurrentIndex(-1);
        cmbTemplate2->setCurrentIndex(-1);
        txtTemplateSep->clear();
        for (QComboBox *c : {static_cast<QComboBox *>(cmbLinkOwner), static_cast<QComboBox *>(cmbLinkTable),
                             static_cast<QComboBox *>(cmbLinkColumn)})
            c->setEditText(QString());
        // Today and now are the starting values of the pickers for a column without a stored date.
        // The blocks after the switch replace them when there is one.
        const QDate today = QDate::currentDate();
        const QTime now = QTime::currentTime();
        for (QDateEdit *d : {dtpFromDate, dtpToDate, dtpFromDt, dtpToDt})
            d->setDate(today);
        for (QTimeEdit *t : {dtpFromTime, dtpToTime, dtpFromTm, dtpToTm})
            t->setTime(now);
        grdIn->SetRowCount(1);
        grdIn->SetCells(0, 0, QString());

        const TColParams *c = Entry(ShownRow());
        if (c) {
            // A kind that the list does not offer in this mode gives -1 and an empty box.
            // cmbSetTypeSelect takes that as stNone, and the store that follows resets the entry
            // unless FChanging is set.
            cmbSetType->setCurrentIndex(cmbSetType->findText(KindName(c->SetType)));
            switch (c->SetType) {
            case stSeqNum:
            case stRandNum:
                txtNumFrom->setText(NumberEditText(c->NumFrom));
                txtNumTo->setText(NumberEditText(c->NumTo));
                txtMarume->setText(NumberEditText(c->Marume));
                chkPrefix->setChecked(c->FlgPrefix);
                txtPrefix->setText(c->StrPrefix);
                // StrFull serves two kinds. For numbers it is the zero-fill box, for random
                // strings it is chkStrFull, so its meaning depends on SetType.
                chkZeros->setChecked(c->StrFull);
                chkZeros->setEnabled(!IsNumberType(c->DataType));
                break;
            case stRandStr:
                // A class number from outside the list is pulled to the nearest end: with five
                // classes, 99 selects index 4 and -1 selects index 0.
                cmbStrType->setCurrentIndex(std::clamp(c->StrType, 0, cmbStrType->count() - 1));
                chkStrFull->setChecked(c->StrFull);
                txtStrDigit->setText(c->StrDigit);
                break;
            case stIn:
                // One row more than there are values, so that there is an empty one to type into.
                // Three values take rows 0 to 2, and row 3 stays blank.
                grdIn->SetRowCount(int(c->Variable.size()) + 1);
                for (int i = 0; i < c->Variable.size(); ++i)
                    grdIn->SetCells(0, i, c->Variable[i]);
                grdIn->SetCells(0, int(c->Variable.size()), QString());
                break;
            case stVar:
                // Joined with LF, just as StoreColumnEditors splits the text, so showing and
                // storing a value leaves its lines unchanged.
                txtVariable->setText(c->Variable.join(QLatin1Char('\n')));
                break;
            case stTemplate:
                cmbTemplate1->setCurrentIndex(cmbTemplate1->findText(c->TemplateName1));
                cmbTemplate2->setCurrentIndex(cmbTemplate2->findText(c->TemplateName2));
                txtTemplateSep->setText(c->TemplateSep);
                break;
            case stLink:
                // An empty owner is shown as the schema of the table being filled. The store at
                // the end of the load then writes that name into the entry.
                cmbLinkOwner->setEditText(c->LinkOwner.isEmpty() ? FModel.Schema : c->LinkOwner);
                cmbLinkTable->setEditText(c->LinkTable);
                cmbLinkColumn->setEditText(c->LinkColumn);
                break;
            case stMaster:
                cmbColumn->setCurrentIndex(cmbColumn->findText(c->LinkColumn));
                break;
            default:
                break;
            }
            // The dates are set outside the switch and on the three date pages at once, so the
            // date page, the time page and the combined page start from the same moment whichever
            // is shown.
            if (!IsZeroDateTime(c->DateFrom)) {
                dtpFromDate->setDate(c->DateFrom.date());
                dtpFromTime->setTime(c->DateFrom.time());
                dtpFromDt->setDate(c->DateFrom.date());
                dtpFromTm->setTime(c->DateFrom.time());
            }
            if (!IsZeroDateTime(c->DateTo)) {
                dtpToDate->setDate(c->DateTo.date());
                dtpToTime->setTime(c->DateTo.time());
                dtpToDt->setDate(c->DateTo.date());
                dtpToTm->setTime(c->DateTo.time());
            }
            updNull->setValue(c->NullPar);
        } else {
            cmbSetType->setCurrentIndex(-1);
            updNull->setValue(0);
        }
    }
    // With the flag back to its former value, the call below ends in StoreColumnEditors. On a
    // plain row change this writes the editors back into the entry and makes the row's texts;
    // under rdoNormalClick the flag is still set and the model stays as it is.
    FChanging = outer;
    cmbSetTypeSelect();
}

// Turns to the page of the chosen kind, adjusts the controls shared between kinds and stores the
// result. It runs both for a choice by the user and at the end of ShowColumnEditors, so it must
// work without a column: the kind is then stNone.
void TfrmDataGenerate::cmbSetTypeSelect()
{
    const TColParams *c = Entry(ShownRow());
    lblNull->setEnabled(true);
    const TSetType kind = cmbSetType->currentIndex() < 0 ? stNone : KindOfName(cmbSetType->currentText());
    auto noNull = [this] {
        // Blocked because valueChanged is connected to StoreColumnEditors, which would store in
        // the middle of the switch, before the controls of the new kind are set.
        const QSignalBlocker block(updNull);
        updNull->setValue(0);
        lblNull->setEnabled(false);
    };
    const QString type = c ? c->DataType : QString();
    switch (kind) {
    case stNone:
        pagSetType->setCurrentWidget(tabNone);
        noNull();
        break;
    case stSeqNum:
        pagSetType->setCurrentWidget(tabNumber);
        // A sequence has no upper bound here. Clearing the box keeps a "to" value left from a
        // random number from being carried over when the kind changes.
        txtNumTo->setEnabled(false);
        txtNumTo->clear();
        // One edit serves two kinds: the step between values for a sequence, the rounding unit for
        // a random number. Only the label tells the user which.
        lblMarume->setText(QStringLiteral("増分値"));
        chkZeros->setVisible(type.toLower() != QLatin1String("text"));
        break;
    case stRandNum:
        pagSetType->setCurrentWidget(tabNumber);
        txtNumTo->setEnabled(true);
        lblMarume->setText(QStringLiteral("丸め単位"));
        chkZeros->setVisible(false); // a random number takes neither zero fill nor prefix
        break;
    case stRandStr:
        pagSetType->setCurrentWidget(tabStr);
        if (cmbStrType->currentIndex() < 0)
            cmbStrType->setCurrentIndex(0);
        break;
    case stSeqDate:
    case stRandDate:
        pagSetType->setCurrentWidget(tabDate);
        break;
    case stSeqTime:
    case stRandTime:
        pagSetType->setCurrentWidget(tabTime);
        break;
    case stSeqDtTm:
    case stRandDtTm:
        pagSetType->setCurrentWidget(tabDtTm);
        break;
    case stIn:
        pagSetType->setCurrentWidget(tabIn);
        break;
    case stVar:
        pagSetType->setCurrentWidget(tabVariable);
        noNull();
        break;
    case stTemplate:
        pagSetType->setCurrentWidget(tabTemplate);
        break;
    case stLink:
        pagSetType->setCurrentWidget(tabLinkColumn);
        if (cmbLinkOwner->currentText().isEmpty()) {
            const QSignalBlocker block(cmbLinkOwner);
            cmbLinkOwner->setEditText(FModel.Schema);
        }
        break;
    case stMaster:
        pagSetType->setCurrentWidget(tabMasterColumn);
        break;
    }
    // The "to" pickers belong to the random kinds.
    const bool range = IsRandomDateKind(kind);
    for (QWidget *w : std::initializer_list<QWidget *>{lblToDate, dtpToDate, lblToTime, dtpToTime, lblToDt, dtpToDt, dtpToTm})
        w->setVisible(range);
    // A NOT NULL or unique column takes no NULL.
    if (c && (c->NotNull || FModel.IsKey(c->ColumnName)))
        noNull();
    // lblNull carries the decision: enabled at the top, switched off by noNull for the kind or for
    // the column. The spin box copies it, so a new case needs a call of noNull and nothing else.
    updNull->setEnabled(lblNull->isEnabled());
    // This comes before the store because it hides and clears boxes that do not apply, and
    // StoreColumnEditors reads their hidden state and text.
    StrControlsFollow();
    StoreColumnEditors();
}

void TfrmDataGenerate::StrControlsFollow()
{
    const TColParams *c = Entry(ShownRow());
    const QString type = c ? c->DataType : QString();
    const int cls = cmbStrType->currentIndex();
    // The classes from index 0 up to strWide take a length. For the later ones, and for no class,
    // the length box and the full-length box are hidden.
    const bool counted = cls >= 0 && cls <= strWide;
    lblStrDigit->setEnabled(!chkStrFull->isChecked());
    txtStrDigit->setEnabled(!chkStrFull->isChecked());
    lblStrDigit->setVisible(counted);
    txtStrDigit->setVisible(counted);
    chkStrFull->setVisible(counted && type.toLower() != QLatin1String("text"));
    // The prefix of a sequence belongs to text columns.
    const bool prefix = c && IsStringType(type) && KindOfName(cmbSetType->currentText()) == stSeqNum;
    chkPrefix->setVisible(prefix);
    txtPrefix->setVisible(prefix);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    // The clearing below must send no signals: textChanged of txtPrefix runs OnChange, which would
    // call this method again. Clearing a disabled box keeps a value the user can no longer edit
    // out of the model.
    const QSignalBlocker b1(txtStrDigit), b2(txtPrefix);
    if (!txtStrDigit->isEnabled())
        txtStrDigit->clear();
    if (!txtPrefix->isEnabled())
        txtPrefix->clear();
}

// The common slot of the kind page editors. It stores after StrControlsFollow, so that ticking a
// box and the clearing it causes reach the model together.
void TfrmDataGenerate::OnChange()
{
    if (FChanging)
        return;
    StrControlsFollow();
    StoreColumnEditors();
}

// Controls to model: rebuilds the shown column's entry from the page of the chosen kind, then
// renews the row's two texts. It does nothing while the program itself fills the editors or when
// the panel shows no row.
void TfrmDataGenerate::StoreColumnEditors()
{
    if (FChanging)
        return;
    // The shown row and not the selected one: the selection may already have moved on while the
    // editors still hold the values of the former row.
    QTreeWidgetItem *row = ShownRow();
    TColParams *c = Entry(row);
    if (!c)
        return;
    const QString kindText = cmbSetType->currentIndex() < 0 ? QString() : cmbSetType->currentText();
    // The entry starts over at each store, and the switch writes the parameters of the chosen
    // kind. A new parameter must therefore be written in its case below, or the next edit would
    // not carry it over from the controls.
    c->ResetKind();
    const TSetType kind = KindOfName(kindText);
    c->SetType = kind;
    switch (kind) {
    case stSeqNum:
    case stRandNum:
        c->NumFrom = txtNumFrom->ValueFloat();
        c->NumTo = txtNumTo->ValueFloat();
        c->Marume = txtMarume->ValueFloat();
        // isHidden tells whether the box itself was hidden by the rules of the kind. isVisible
        // would also be false while the page or the window is not on screen, and a tick would be
        // lost then.
        c->StrFull = chkZeros->isChecked() && !chkZeros->isHidden();
        c->FlgPrefix = chkPrefix->isChecked() && kind == stSeqNum;
        c->StrPrefix = c->FlgPrefix ? txtPrefix->text() : QString();
        chkZeros->setEnabled(!IsNumberType(c->DataType));
        break;
    case stRandStr:
        c->StrType = std::max(0, cmbStrType->currentIndex());
        c->StrFull = chkStrFull->isChecked() && !chkStrFull->isHidden();
        c->StrDigit = txtStrDigit->text();
        // A text column has no declared length to fall back on, so an empty box is stored as 100.
        // The box itself shows the number when the row is next loaded.
        if (c->DataType.toLower() == QLatin1String("text") && c->StrDigit.trimmed().isEmpty())
            c->StrDigit = QStringLiteral("100");
        break;
    case stSeqDate:
    case stRandDate:
        c->DateFrom = QDateTime(dtpFromDate->date(), QTime(0, 0));
        c->DateTo = QDateTime(dtpToDate->date(), QTime(0, 0));
        break;
    case stSeqTime:
    case stRandTime:
        // Both times get today's date, so the comparison of DateFrom with DateTo in InputCheck
        // depends on the time of day: 09:00 to 17:00 passes, 17:00 to 09:00 is refused.
        c->DateFrom = Composed(QDate::currentDate(), dtpFromTime->time());
        c->DateTo = Composed(QDate::currentDate(), dtpToTime->time());
        break;
    case stSeqDtTm:
    case stRandDtTm:
        c->DateFrom = Composed(dtpFromDt->date(), dtpFromTm->time());
        c->DateTo = Composed(dtpToDt->date(), dtpToTm->time());
        break;
    case stIn: {
        QStringList values;
        for (int r = 0; r < grdIn->RowCount(); ++r)
            values << grdIn->Cells(0, r);
        // Only empty rows at the end go. One between values is kept as a choice of its own: a,
        // blank, b, blank is stored as a, blank, b.
        while (!values.isEmpty() && values.last().isEmpty())
            values.removeLast();
        c->Variable = values;
        break;
    }
    case stVar: {
        // The text as it stands, every character kept: a CR before a LF may belong to a literal
        // (a default expression 'a<CR><LF>b'::text), and the lines are joined with LF again.
        const QString text = txtVariable->text();
        // split would turn an empty text into a list with one empty line, so the empty case is
        // made an empty list by hand.
        c->Variable = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        break;
    }
    case stTemplate:
        c->TemplateName1 = cmbTemplate1->currentText();
        c->TemplateName2 = cmbTemplate2->currentText();
        c->TemplateSep = txtTemplateSep->text();
        break;
    case stLink:
        c->LinkOwner = cmbLinkOwner->currentText();
        c->LinkTable = cmbLinkTable->currentText();
        c->LinkColumn = cmbLinkColumn->currentText();
        break;
    case stMaster:
        c->LinkColumn = cmbColumn->currentText();
        break;
    case stNone:
        break;
    }
    // An unset column and a fixed value take no share of NULLs, so the spin box is not read for
    // them.
    if (kind != stNone && kind != stVar)
        c->NullPar = updNull->value();
    row->setText(lcKind, kindText);
    row->setText(lcParam, ParameterText(*c));
}

// ---- input checks -------------------------------------------------------------------------

void TfrmDataGenerate::ShowOption(QTreeWidgetItem *Row)
{
    pagGenerate->setCurrentWidget(tabOption);
    if (Row) {
        // Dropping the selection first empties the panel through FollowCurrentRow, and selecting
        // the row then loads it afresh. The editors thus show what the model holds, even if this
        // row was the selected one before.
        lstColumn->clearSelection();
        SelectRow(Row);
        lstColumn->scrollToItem(Row);
    }
}

void TfrmDataGenerate::Refuse(const QString &Text, QWidget *Focus, QTreeWidgetItem *Row)
{
    // The page and the row come first, so that the user sees the place in question behind the
    // message. The focus is set again after the box, which takes it while it is open.
    ShowOption(Row);
    if (Focus)
        Focus->setFocus();
    ShowMessageBox(Text, MB_OK | MB_ICONWARNING);
    if (Focus)
        Focus->setFocus();
    // The exception ends the whole action, not just the check. InputCheck relies on this: code
    // after a Refuse may assume that its condition did not hold.
    throw EAbort();
}

void TfrmDataGenerate::InputCheck()
{
    // Checks run from the inputs of the mode to the columns in list order and then to the
    // selection as a whole; the first failure ends the action with its control focused. Columns
    // are read from the model, not from the editors, so pending edits must be stored before this
    // is called.
    const TGenMode mode = Mode();
    if (mode == TGenMode::Normal && txtCount->ValueInt() < 1)
        Refuse(QStringLiteral("作成件数を入力して下さい。"), txtCount);
    if (mode == TGenMode::Master) {
        // Names chosen from the lists are taken whole (a table named by blanks is a table):
        // only an empty box names none.
        if (cmbMasterSchema->currentText().isEmpty())
            Refuse(QStringLiteral("親テーブルを指定して下さい。"), cmbMasterSchema);
        if (cmbMasterTable->currentText().isEmpty())
            Refuse(QStringLiteral("親テーブルを指定して下さい。"), cmbMasterTable);
        if (txtCountFrom->ValueInt() < 1)
            Refuse(QStringLiteral("作成件数を入力して下さい。"), txtCountFrom);
        if (txtCountTo->ValueInt() < 1)
            Refuse(QStringLiteral("作成件数を入力して下さい。"), txtCountTo);
    }
    if (mode == TGenMode::Update && FModel.Primary.isEmpty())
        Refuse(QStringLiteral("主キーのないテーブルのUPDATEは行えません。"), nullptr);

    bool any = false;
    for (int r = 0; r < lstColumn->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = lstColumn->topLevelItem(r);
        const TColParams *c = Entry(row);
        // In an update the key columns are skipped: their settings are neither checked nor counted
        // as a value to write. An update with kinds set on key columns alone is refused further
        // down.
        if (!c || (mode == TGenMode::Update && FModel.IsPrimary(c->ColumnName)))
            continue;
        const TSetType kind = EffectiveKind(*c, mode);
        if (kind == stNone)
            continue;
        any = true;
        // Selects the offending row, which loads its editors, and puts the focus on the list
        // unless the caller names a control.
        auto refuse = [&](const QString &Text, QWidget *Focus = nullptr) { Refuse(Text, Focus ? Focus : lstColumn, row); };
        switch (kind) {
        case stSeqNum:
        case stRandNum: {
            if (c->Length > 0) {
                // The largest whole part the column holds is 10^(length - scale) - 1.
                const double limit = std::pow(10.0, c->Length - c->Scale);
                // For a numeric(5,2) the limit is 10^3 = 1000: a start of 999 passes and 1000 is
                // refused. The upper bound may equal the limit, because random numbers stay below
                // it.
                if (c->NumFrom >= limit)
                    refuse(QStringLiteral("開始値の値が大きすぎます。"));
                if (kind == stRandNum && c->NumTo > limit)
                    refuse(QStringLiteral("終了値の値が大きすぎます。"));
            }
            // A whole-number type holds its own range (a smallint -32768 to 32767); the upper
            // bound of random numbers is left out of them.
            if (const std::optional<qint64> most = IntegerTypeMax(c->DataType)) {
                // Read without a test of its own, so IntegerTypeMin must give a value for each
                // type for which IntegerTypeMax does.
                const double least = double(*IntegerTypeMin(c->DataType));
                if (c->NumFrom > double(*most))
                    refuse(QStringLiteral("開始値の値が大きすぎます。"));
                if (c->NumFrom < least)
                    refuse(QStringLiteral("開始値の値が小さすぎます。"));
                // The bound itself is not drawn, so one above the maximum is allowed: for a
                // smallint 32768 passes and is needed to reach 32767, while 32769 is refused.
                if (kind == stRandNum && c->NumTo > double(*most) + 1)
                    refuse(QStringLiteral("終了値の値が大きすぎます。"));
            }
            if (kind == stSeqNum && c->Marume == 0)
                refuse(QStringLiteral("増分値が指定されていません。"));
            // A "to" of 0 counts as not given and passes, whatever the start. Otherwise it must
            // lie above the start: 5 to 5 is refused, since with the upper bound left out there is
            // nothing to draw.
            if (kind == stRandNum && c->NumTo != 0 && c->NumTo <= c->NumFrom)
                refuse(QStringLiteral("From ＞ To の指定はできません。"));
            if (c->FlgPrefix && c->StrPrefix.isEmpty())
                refuse(QStringLiteral("接頭句が指定されていません。"));
            break;
        }
        case stRandStr: {
            if (c->StrType < 0 || c->StrType >= StrTypeNames().size())
                refuse(QStringLiteral("設定内容が指定されていません。"));
            bool ok = false;
            // A blank or non-numeric length leaves ok false and skips the comparison. For a
            // varchar(10), 12 is refused with the focus on the length box, and 10 passes.
            const int digits = c->StrDigit.trimmed().toInt(&ok);
            // A column declared without a length takes any number of characters.
            if (ok && c->Length > 0 && digits > c->Length && c->DataType.toLower() != QLatin1String("text"))
                refuse(QStringLiteral("指定した長さが列の長さを超えています。"), txtStrDigit);
            // A class whose values never fit (a telephone number in varchar(10)) or may not (a
            // URL in varchar(12)) would make rows the server refuses.
            if (const std::optional<int> longest = RandomStringLongest(*c);
                longest && c->Length > 0 && *longest > c->Length && c->DataType.toLower() != QLatin1String("text"))
                refuse(QStringLiteral("「%1」の値は最大 %2 文字になり、列の長さ(%3)に収まりません。")
                           .arg(StrTypeNames().value(c->StrType))
                           .arg(*longest)
                           .arg(c->Length),
                       cmbStrType);
            break;
        }
        case stRandDate:
        case stRandTime:
        case stRandDtTm:
            // Equal ends are allowed here, unlike with numbers: a range of one day or one moment
            // passes.
            if (c->DateFrom > c->DateTo)
                refuse(QStringLiteral("From ＞ To の指定はできません。"));
            break;
        case stIn:
            if (c->Variable.isEmpty())
                refuse(QStringLiteral("選択値が指定されていません。"));
            break;
        case stVar:
            if (FixedValueText(c->Variable).isEmpty())
                refuse(QStringLiteral("固定値が指定されていません。"));
            try {
                CheckFixedValue(*c);
            } catch (const std::exception &) {
                // An error from the trial becomes one message with the row selected. Refuse throws
                // from inside this handler, so its EAbort is not caught by the same try and leaves
                // InputCheck.
                refuse(QStringLiteral("固定値として設定された値が無効です。"));
            }
            break;
        case stTemplate:
            // One of the two templates is enough; the check fails only when both are empty.
            if (c->TemplateName1.isEmpty() && c->TemplateName2.isEmpty())
                refuse(QStringLiteral("テンプレートファイルが指定されていません。"));
            break;
        case stLink:
            if (c->LinkTable.isEmpty())
                refuse(QStringLiteral("リンクテーブルが指定されていません。"));
            if (c->LinkColumn.isEmpty())
                refuse(QStringLiteral("リンクテーブル列が指定されていません。"));
            break;
        case stMaster:
            if (c->LinkColumn.isEmpty())
                refuse(QStringLiteral("マスターテーブル列が指定されていません。"));
            break;
        default:
            break;
        }
    }
    if (!any)
        Refuse(QStringLiteral("いずれかの項目に設定値を指定して下さい。"), lstColumn);
    // A NOT NULL column left without a value fails every row, unless something on the
    // server (a trigger) fills it: the user is told before anything is sent.
    const QStringList empty = ColumnsLeftWithoutValue(FModel, mode);
    if (!empty.isEmpty()) {
        QStringList named;
        for (const QString &n : empty) {
            // IndexOf is used without a test for a missing name. That holds as long as
            // ColumnsLeftWithoutValue returns names of this same model.
            const TColParams &c = FModel.Columns[std::size_t(FModel.IndexOf(n))];
            named << QStringLiteral("「%1」(%2)").arg(n, c.TypeText.isEmpty() ? c.DataType : c.TypeText);
        }
        // A question and not a refusal, since the server may fill the column. No is the default
        // button, so a stray Enter does not start the run; the first such column is then selected.
        if (ShowMessageBox(QStringLiteral("列%1は NULL を許しませんが、値が設定されません(未指定)。\r\n"
                                          "トリガーなどで値が設定されない限り、すべての行がエラーになります。\r\n"
                                          "実行しますか？")
                               .arg(named.join(QStringLiteral("、"))),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
            != IDYES) {
            ShowOption(RowOf(FModel.IndexOf(empty.first())));
            lstColumn->setFocus();
            throw EAbort();
        }
    }
}

void TfrmDataGenerate::CheckFixedValue(const TColParams &Col)
{
    // Tried on the server in a transaction (or under a savepoint of the user's) that is
    // rolled back: the user's work is neither ended nor committed.
    db::Connection *conn = OwnerForm()->dbsMain();
    // Outside the try: if the transaction cannot be started, there is nothing to roll back.
    conn->startTransaction();
    try {
        db::Query q(conn);
        // The value is SQL text of the user's own and may hold colons, as in '10:30' or ::date,
        // which must not be taken for parameter names.
        q.setParamCreation(false);
        q.setSingleStatement(true);
        q.setSmallResult(true);
        q.setSql(QStringLiteral("SELECT ") + FixedValueSQL(Col.Variable));
        q.open();
        q.close();
    } catch (...) {
        // The rollback comes before the error is passed on, so that InputCheck shows its message
        // with the transaction already ended.
        conn->rollback();
        throw;
    }
    conn->rollback();
}

// ---- settings file --------------------------------------------------------------------------

TDataGenOptions TfrmDataGenerate::OptionsFromControls() const
{
    // What the settings file keeps of the options page. The column settings are not part of it;
    // SavePrm passes them separately from the model.
    TDataGenOptions o;
    o.Mode = Mode();
    o.Count = int(txtCount->ValueInt());
    o.MasterSchema = cmbMasterSchema->currentText();
    o.MasterTable = cmbMasterTable->currentText();
    o.CountFrom = int(txtCountFrom->ValueInt());
    o.CountTo = int(txtCountTo->ValueInt());
    o.Where = txtWhere->text();
    return o;
}

TRunOptions TfrmDataGenerate::RunOptions() const
{
    TRunOptions o;
    o.Mode = Mode();
    o.Count = txtCount->ValueInt();
    o.MasterSchema = cmbMasterSchema->currentText();
    o.MasterTable = cmbMasterTable->currentText();
    o.CountFrom = int(txtCountFrom->ValueInt());
    o.CountTo = int(txtCountTo->ValueInt());
    o.Where = txtWhere->text();
    // The commit interval comes from the program's options at the start of the run, so it is not
    // saved with a table's settings.
    o.CommitInterval = TkdOption::Global().DataGenCommit;
    return o;
}

void TfrmDataGenerate::SavePrm()
{
    // Stored under the schema and table name, the same pair with which LoadPrm asks for a file to
    // offer.
    SaveSettings(cmbSchema->currentText(), txtName->text(), OptionsFromControls(), FModel.Columns);
}

void TfrmDataGenerate::LoadPrm()
{
    const QString file = SettingsFileToOffer(cmbSchema->currentText(), txtName->text());
    bool loaded = false;
    if (!file.isEmpty()
        && ShowMessageBox(QStringLiteral("前回の設定値を読み込みますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        loaded = true;
        TDataGenOptions o;
        // The present mode is the starting value, and the buttons are touched only when ModeRead
        // says that the file gave one.
        o.Mode = Mode();
        // Within the bound of the program's XML files; a larger one is said and not read.
        QByteArray bytes;
        QString why;
        if (ReadFileWithin(file, kMaxKdDocBytes, bytes, &why) == TOwnRead::Refused)
            ShowMessageBox(why, MB_OK | MB_ICONWARNING);
        if (!bytes.isEmpty() && ReadSettings(bytes, o, FModel.Columns)) {
            // The mode is set before the texts. A change fires toggled and runs rdoNormalClick at
            // once, which enables the inputs that are filled next.
            if (o.ModeRead)
                (o.Mode == TGenMode::Master ? rdoMaster : o.Mode == TGenMode::Update ? rdoUpdate : rdoNormal)->setChecked(true);
            txtCount->setText(QString::number(o.Count));
            txtCountFrom->setText(QString::number(o.CountFrom));
            txtCountTo->setText(QString::number(o.CountTo));
            cmbMasterSchema->setEditText(o.MasterSchema);
            cmbMasterTable->setEditText(o.MasterTable);
            txtWhere->setText(o.Where);
            // setEditText does not fire activated, so the parent's columns are read here. They
            // must be in cmbColumn before the rows pass through the editors below, or a stored
            // parent column would not be found and would be stored as empty.
            cmbMasterTableSelect();
        }
    }
    if (!loaded) {
        QStringList parent;
        for (int i = 0; i < cmbColumn->count(); ++i)
            parent << cmbColumn->itemText(i);
        // The parent's column names go along with the model, so that the defaults can take them
        // into account. Without a parent table chosen the list may be empty.
        ApplyDefaultKinds(FModel, Mode(), parent, QDateTime::currentDateTime());
    }
    // Every row through its editors, from the last to the first: the list texts are made and
    // a kind the column does not offer in this mode becomes 未指定.
    for (int r = lstColumn->topLevelItemCount() - 1; r >= 0; --r) {
        // Going backwards leaves the first row selected at the end. The explicit call after
        // SelectRow is needed for a row the panel already shows, since FollowCurrentRow skips that
        // one.
        SelectRow(lstColumn->topLevelItem(r));
        lstColumnSelectItem();
    }
}

// ---- runs ---------------------------------------------------------------------------------------

void TfrmDataGenerate::btnExecClick()
{
    // The tool button may be clicked while an edit still has unstored text. It is committed first,
    // because InputCheck reads the columns from the model.
    CommitActiveEdit();
    InputCheck();
    const bool update = Mode() == TGenMode::Update;
    if (ShowMessageBox(update ? QStringLiteral("データを更新します。よろしいですか？") : QStringLiteral("データを生成します。よろしいですか？"),
                       MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // Saved after the user's Yes and before the run, so the settings are there next time even if
    // the run fails or is stopped.
    SavePrm();
    pagGenerate->setCurrentWidget(tabLog);
    fraData->hide();
    txtLog->show();
    Running([this](TDataGenRunner &Runner) { Runner.Run(RunOptions()); }, false);
}

void TfrmDataGenerate::Running(const std::function<void(TDataGenRunner &)> &Work, bool ATest)
{
    // Progress and Esc through a loop scope; the buttons wait while the run goes on (input
    // held back during a poll is delivered later and must not start another run).
    TkdLoopScope loop(lblStatus, RunStatusText());
    // Points to a local object, so it must be cleared before Running returns. End does that on
    // each way out, exceptions included.
    FLoop = &loop;
    FRows = 0;
    FLastPoll = -1;
    FCloseAsked = false;
    FCloseAfterRun = false;
    // The close box during the run is not held until the last row: the run asks at its next
    // row (StopRequested).
    const TkdCloseStopsWorkScope closeAsks(this, [this] { FCloseAsked = true; });
    const QList<QWidget *> buttons{btnExec, btnTest, btnExit};
    TDataGenRunner runner(OwnerForm(), FModel, ProgramRandom(), *this);
    // Puts the window back however the run ends: finished, stopped or thrown. The object is
    // declared after the loop scope and the runner, so it is destroyed before them and may still
    // use both.
    struct End {
        TfrmDataGenerate &w;
        const QList<QWidget *> &buttons;
        const TDataGenRunner &runner;
        bool test;
        ~End()
        {
            w.FLoop = nullptr;
            // Lines still held back by the spaced log are written out now, before the window may
            // be closed.
            w.FLog->Flush(true);
            for (QWidget *b : buttons)
                b->setEnabled(true);
            if (!w.FCloseAfterRun)
                return;
            // Stopped to close: what a run left is said before the window and its log go (a
            // test run leaves nothing).
            w.FCloseAfterRun = false;
            QPointer<TfrmDataGenerate> window(&w);
            // The close is put off until the work has unwound. The runner is gone by then, so
            // LeftText is taken now, and the QPointer covers a window destroyed in the meantime,
            // also while the message box is open.
            RunAfterWork(&w, [window, left = test ? QString() : runner.LeftText()] {
                if (!left.isEmpty())
                    ShowMessageBox(QStringLiteral("データ生成を中断しました。\r\n") + left, MB_OK | MB_ICONINFORMATION);
                if (window)
                    window->close();
            });
        }
    } end{*this, buttons, runner, ATest};
    // Disabled after End exists, so an exception from here on still enables them again.
    for (QWidget *b : buttons)
        b->setEnabled(false);
    Work(runner);
}

void TfrmDataGenerate::btnTestClick()
{
    CommitActiveEdit();
    // A length is stored on leaving its box, so the editors are stored once more to make the model
    // match the screen before the check.
    StoreColumnEditors();
    InputCheck();
    if (ShowMessageBox(QStringLiteral("データ生成のテストを行い、生成されるデータを表示します。\r\n(実際にテーブルにはデータは生成されません。)よろしいですか？"),
                       MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    SavePrm();
    // The log and the data frame share the result page: a test run shows the rows, a real run
    // swaps them back in btnExecClick.
    txtLog->hide();
    fraData->show();
    // The runner calls back with the SELECT for the rows it made, while its transaction is still
    // open. ShowCopy has to read them inside that call.
    Running(
        [this](TDataGenRunner &Runner) { Runner.TestRun(RunOptions(), [this](const QString &Select) { ShowCopy(Select); }); },
        true);
}

void TfrmDataGenerate::ShowCopy(const QString &SelectSQL)
{
    fraData->SetSQL(SelectSQL);
    // Both grids read-only: the hidden edit button stays off whatever the UpdateMode option says.
    if (fraData->btnUpdate())
        fraData->btnUpdate()->setChecked(false);
    fraData->Prepare();
    // The copy goes with the test's rollback: its rows are read whole now.
    fraData->qryData()->setSmallResult(true);
    OwnerForm()->ExecuteSQL(QString::fromLatin1(db::Connection::clientEncodingText()));
    fraData->Open();
    // The page is turned after Open has returned, so an error while reading the rows leaves this
    // step out.
    pagGenerate->setCurrentWidget(tabLog);
}
