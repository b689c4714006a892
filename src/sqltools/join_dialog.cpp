/*
 * Edits one join of a query design in a modal dialog, or deletes it. The constructor copies the
 * join into the controls and only reads the design; ShowWindow runs the dialog and writes the
 * choices back after it has closed, so a cancelled dialog leaves nothing to undo. Operators travel
 * as button numbers, which must agree with the values of the operator type. The way the dialog
 * ended is told by its result code.
 */
#include "sqltools/join_dialog.h"

#include "controls/kdhhelp.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdforms.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {
constexpr int kHelpContext = 51100;
}

// JoinIndex must be a valid index, which ShowWindow checks before it makes the dialog.
TfrmSQLBldConnect::TfrmSQLBldConnect(SqlDesignModel &Design, int JoinIndex, QWidget *Parent)
    : QDialog(Parent), FDesign(Design), FJoin(JoinIndex)
{
    setObjectName(QStringLiteral("frmSQLBldConnect"));
    setWindowTitle(QStringLiteral("結合"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    InstallFontSubstitutions();
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    // The controls below sit at fixed pixel positions in a window of fixed size, so the font is
    // measured in pixels as well.
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(532, 193);
    setProperty("HelpContext", kHelpContext);

    const TSqlDesignJoin &j = Design.Joins().at(JoinIndex);
    const TSqlDesignBox *from = Design.Box(j.From);
    const TSqlDesignBox *to = Design.Box(j.To);
    // Builds one side of the dialog and hands the combo box and check box back through the
    // reference parameters. A null box gives an empty list, which keeps OK disabled.
    auto group = [this](const char *name, int left, const TSqlDesignBox *box, const QString &column,
                        TkdComboBox *&combo, TkdCheckBox *&check) {
        // simplified() turns line breaks and runs of blanks into single blanks, so a subquery's
        // text fits the title line.
        auto *g = new QGroupBox(QLatin1Char(' ') + (box ? box->Name.simplified() : QString()) + QStringLiteral(" の列選択 "), this);
        g->setObjectName(QLatin1String(name));
        g->setGeometry(left, 8, 213, 125);
        combo = new TkdComboBox(g);
        combo->setGeometry(12, 24, 189, combo->sizeHint().height());
        combo->setMaxVisibleItems(20);
        if (box)
            for (const TSqlDesignColumn &c : box->Columns)
                combo->addItem(c.Name);
        // The join's column, compared exactly; one that is no longer listed leaves nothing chosen.
        combo->setCurrentIndex(combo->findText(column, Qt::MatchExactly | Qt::MatchCaseSensitive));
        check = new TkdCheckBox(QStringLiteral("全行表示"), g);
        check->move(12, 56);
        // Never shown: the box just holds the outer kind until ShowWindow reads it back.
        check->hide();
        return g;
    };
    grpTable1 = group("grpTable1", 16, from, j.FromColumn, cmbColumn1, chkLeftFull);
    cmbColumn1->setObjectName(QStringLiteral("cmbColumn1"));
    chkLeftFull->setObjectName(QStringLiteral("chkLeftFull"));
    rdoConnectType = new QGroupBox(QStringLiteral(" 結合条件 "), this);
    rdoConnectType->setObjectName(QStringLiteral("rdoConnectType"));
    rdoConnectType->setGeometry(232, 8, 73, 125);
    FConnectType = new QButtonGroup(this);
    // The position in this list is the button's id and the operator's number, so the order must
    // follow TkdSQLBuildConnectType.
    const char16_t *const ops[] = {u"＝", u"＞", u">=", u"＜", u"<=", u"!="};
    for (int i = 0; i < 6; ++i) {
        auto *r = new QRadioButton(QString::fromUtf16(ops[i]), rdoConnectType);
        // The last button, i = 5, starts at 18 + 85 = 103 and ends at 120, inside the 125 pixels
        // of the group.
        r->setGeometry(10, 18 + i * 17, 58, 17);
        FConnectType->addButton(r, i);
    }
    FConnectType->button(int(j.Op))->setChecked(true);
    grpTable2 = group("grpTable2", 308, to, j.ToColumn, cmbColumn2, chkRightFull);
    cmbColumn2->setObjectName(QStringLiteral("cmbColumn2"));
    chkRightFull->setObjectName(QStringLiteral("chkRightFull"));
    // An inner join ticks neither box.
    chkLeftFull->setChecked(j.Kind == TkdSQLBuildJoinType::jtLeftOuter);
    chkRightFull->setChecked(j.Kind == TkdSQLBuildJoinType::jtRightOuter);
    // Ticking one unticks the other.
    connect(chkLeftFull, &QCheckBox::toggled, this, [this](bool on) {
        // Unticking sends toggled(false), which does nothing here, so the two handlers do not call
        // each other endlessly.
        if (on)
            chkRightFull->setChecked(false);
    });
    connect(chkRightFull, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkLeftFull->setChecked(false);
    });

    auto button = [this](const char *name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 152, 75, 25);
        // Push buttons in a dialog are auto-default otherwise, and Enter would press the focused
        // one, the delete button included. This way Enter stays with OK.
        b->setAutoDefault(false);
        return b;
    };
    btnOk = button("btnOk", QStringLiteral("OK"), 109);
    btnOk->setDefault(true);
    btnDelete = button("btnDelete", QStringLiteral("削除"), 189);
    btnCancel = button("btnCancel", QStringLiteral("キャンセル"), 269);
    btnHelp = button("btnHelp", QStringLiteral("ヘルプ"), 349);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDelete, &QPushButton::clicked, this, [this] { done(DeleteResult); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    // Connected after the lists are filled and btnOk exists, because UpdateOk uses that button;
    // the direct call below sets the starting state.
    connect(cmbColumn1, &QComboBox::currentIndexChanged, this, &TfrmSQLBldConnect::UpdateOk);
    connect(cmbColumn2, &QComboBox::currentIndexChanged, this, &TfrmSQLBldConnect::UpdateOk);
    UpdateOk();
}

void TfrmSQLBldConnect::UpdateOk()
{
    btnOk->setEnabled(cmbColumn1->currentIndex() >= 0 && cmbColumn2->currentIndex() >= 0);
}

bool TfrmSQLBldConnect::ShowWindow(SqlDesignModel &Design, int JoinIndex, QWidget *Parent)
{
    if (JoinIndex < 0 || JoinIndex >= Design.Joins().size())
        return false;
    QWidget *owner = Parent;
    // Without a main window either, the dialog has no owner.
    if (!owner)
        if (TkdMainForm *m = TkdMainForm::Instance())
            owner = m->Widget();
    TfrmSQLBldConnect dlg(Design, JoinIndex, owner);
    const int result = dlg.exec();
    if (result == DeleteResult) {
        Design.RemoveJoin(JoinIndex);
        return true;
    }
    if (result != QDialog::Accepted)
        return false;
    // Taken after the delete branch has returned, so the index still names the join that was
    // shown.
    TSqlDesignJoin &j = Design.JoinList()[JoinIndex];
    j.FromColumn = dlg.cmbColumn1->currentText();
    j.ToColumn = dlg.cmbColumn2->currentText();
    // With no button checked the id is -1, which is raised to 0, the equals operator.
    j.Op = TkdSQLBuildConnectType(qBound(0, dlg.FConnectType->checkedId(), 5));
    // Inner is the starting point and a ticked box replaces it: a join opened as jtRightOuter
    // comes back as jtRightOuter.
    j.Kind = TkdSQLBuildJoinType::jtInner;
    if (dlg.chkLeftFull->isChecked())
        j.Kind = TkdSQLBuildJoinType::jtLeftOuter;
    if (dlg.chkRightFull->isChecked())
        j.Kind = TkdSQLBuildJoinType::jtRightOuter;
    return true;
}
