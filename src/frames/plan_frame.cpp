/*
 * Asks the server for the plan of a statement and shows it as a tree with cost, row count and
 * width beside each operation. The host hands over the text with SetSQL and then calls ShowData,
 * which queries only while the plan button is checked. ShowPlan passes the returned rows through
 * PlanLines, ParsePlanLines and BuildTree, and BuildTree takes the nesting from PlanParents. Copy
 * and Excel output walk the finished tree instead of querying again, so they give what was last
 * built.
 */
#include "frames/plan_frame.h"

#include "controls/kdcomctrls.h"
#include "core/kdclipboard.h"
#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "frames/frame_support.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/workbook.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

// Puts a heading first, then folds detail rows into the line of the node they follow. For a
// SELECT, the rows "Sort (...)", "  Sort Key: a" and "  ->  Seq Scan on t (...)" become "SELECT
// 文", "Sort (...) Sort Key: a" and the arrow row unchanged. The first row has no arrow but still
// gets its own line, since only the heading is there yet.
QStringList PlanLines(const QString &Sql, const QStringList &Rows)
{
    QStringList lines;
    const QString trimmed = Sql.trimmed();
    QString word = trimmed.section(QRegularExpression(QStringLiteral("\\s")), 0, 0).trimmed();
    // The statement's kind as the server names its commands (upper case), then "文".
    word = word.toUpper();
    if (word == u"CREATE")
        word = QStringLiteral("CREATE TABLE AS");
    lines << word + QStringLiteral(" 文");
    for (const QString &row : Rows) {
        if (row.contains(QStringLiteral("->")) || lines.size() == 1)
            lines << row;
        else
            lines.last() += u' ' + row.trimmed();
    }
    return lines;
}

// Turns each line into one record, in the same order. "Sort  (cost=10.79..137.43 rows=5 width=8)
// Sort Key: a" gives cost "10.79..137.43", rows "5", width "8" and the operation "Sort Sort Key:
// a": the bracket is cut out and the text behind it kept. A line without a bracket leaves the
// three figures empty.
TTreInf ParsePlanLines(const QStringList &Lines)
{
    static const QRegularExpression bracket(
        QStringLiteral("\\(cost=(\\S+)\\s+rows=(\\S+)\\s+width=([^)\\s]+)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    TTreInf out;
    QList<qsizetype> arrows; // arrow columns of the open ancestors
    for (int i = 0; i < Lines.size(); ++i) {
        const QString &line = Lines.at(i);
        TTreDtlInf rec;
        QString op = line;
        const QRegularExpressionMatch m = bracket.match(line);
        if (m.hasMatch()) {
            rec.strCost = m.captured(1);
            rec.strRows = m.captured(2);
            rec.strWidth = m.captured(3);
            QString before = line.left(m.capturedStart());
            while (!before.isEmpty() && before.back().isSpace())
                before.chop(1);
            op = before + line.mid(m.capturedEnd());
        }
        const qsizetype arrow = op.indexOf(QStringLiteral("->"));
        if (arrow >= 0)
            op = op.mid(arrow + 2);
        rec.strOperation = op.trimmed();
        const qsizetype p = line.indexOf(QStringLiteral("->"));
        if (p < 0) {
            // The heading is level 0; an arrowless line after it is the plan's top node, level 1.
            rec.intLv = i == 0 ? 0 : 1;
        } else {
            // A child's arrow stands right of its parent's: the server indents plan nodes by
            // 6 and the nodes of init plans and subplans by 2 more, so the level follows the
            // nesting of arrow columns rather than one fixed grid.
            while (!arrows.isEmpty() && arrows.last() >= p)
                arrows.removeLast();
            // Arrows therefore start at level 2. Arrow columns 2, 8, 8, 2 give levels 2, 3, 3, 2:
            // the second 8 drops its sibling, the last 2 drops both open entries.
            rec.intLv = int(arrows.size()) + 2;
            arrows.append(p);
        }
        out << rec;
    }
    return out;
}

// Gives the parent index of each record, or -1 for a root. It climbs through parents already
// found: for levels 0, 1, 2, 3, 2 the last record starts at index 3, moves to 2, then to 1, whose
// level is lower, so the result is -1, 0, 1, 2, 1. A parent's index is always smaller than its
// child's, which BuildTree relies on.
QList<int> PlanParents(const TTreInf &Records)
{
    QList<int> parents;
    for (int i = 0; i < Records.size(); ++i) {
        const int lv = Records.at(i).intLv;
        int n = -1;
        if (lv >= 1 && i > 0) {
            // The nearest open node of a lower level: never above the top.
            n = i - 1;
            while (n >= 0 && Records.at(n).intLv >= lv)
                n = parents.at(n);
        }
        parents << n;
    }
    return parents;
}

TfraExplan::TfraExplan(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("fraExplan"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FToolBar = new QWidget(this);
    FToolBar->setObjectName(QStringLiteral("tolLeft"));
    FToolBar->setFixedWidth(24);
    auto *col = new QVBoxLayout(FToolBar);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto add = [&](const QString &name, int image, const QString &hint, std::function<void()> work) {
        // The name becomes the key by which Button() finds the button again, so both places must
        // use the same spelling.
        return AddFrameToolButton(FToolBar, col, name, image, hint, std::move(work));
    };
    FBtnPlan = add(QStringLiteral("btnPlan"), 89, QStringLiteral("実行計画を表示する"), [this] { btnPlanClick(); });
    FBtnPlan->setCheckable(true);
    FBtnPlan->setChecked(true);
    add(QStringLiteral("btnExcel"), 44, QStringLiteral("結果をExcelファイルに出力する"), [this] { btnExcelClick(); });
    add(QStringLiteral("btnCopy"), 21, QStringLiteral("結果をクリップボードにコピーする"), [this] { btnCopyClick(); });
    col->addStretch();
    row->addWidget(FToolBar);
    FPlanPanel = new QWidget(this);
    FPlanPanel->setObjectName(QStringLiteral("pnlPlan"));
    auto *pl = new QVBoxLayout(FPlanPanel);
    pl->setContentsMargins(0, 3, 0, 0);
    FTree = new TkdTreeView(FPlanPanel);
    FTree->setObjectName(QStringLiteral("lstPlan"));
    FTree->setColumnCount(4);
    FTree->setHeaderLabels({QStringLiteral("操作"), QStringLiteral("コスト"), QStringLiteral("行数"), QStringLiteral("幅")});
    for (int i = 1; i < 4; ++i)
        FTree->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    FTree->header()->setStretchLastSection(false);
    // The operations take the width the figures leave, and the costs have room for both
    // figures ("10.79..137.43"), so no line shows cut while the frame has room. A host that
    // sizes the columns from its own width sets the first one back to interactive (the SQL
    // window).
    FTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FTree->header()->resizeSection(1, 100);
    for (int i = 2; i < 4; ++i)
        FTree->header()->resizeSection(i, 80);
    FTree->setIndentation(19);
    FTree->setFrameShape(QFrame::NoFrame);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setUniformRowHeights(true);
    pl->addWidget(FTree);
    row->addWidget(FPlanPanel, 1);
}

// Gives null for a name the toolbar does not hold; btnPlanClick uses the result unchecked.
QToolButton *TfraExplan::Button(const QString &AName) const
{
    return FToolBar->findChild<QToolButton *>(AName);
}

// A connection set on the frame wins over the main connection of the host's owner form. With
// neither the result is null, and ShowPlan returns leaving the old tree in place.
db::Connection *TfraExplan::Connection() const
{
    if (FConnection)
        return FConnection;
    if (TkdForm *form = FrameHost(this))
        if (TkdConnForm *conn = form->OwnerForm())
            return conn->dbsMain();
    return nullptr;
}

void TfraExplan::SetSQL(const QString &AText)
{
    FSQL = AText;
}

void TfraExplan::ShowData()
{
    if (FBtnPlan->isChecked())
        ShowPlan();
}

void TfraExplan::ShowPlan()
{
    db::Connection *conn = Connection();
    if (!conn)
        return;
    TkdWaitCursor wait;
    db::Query q(conn);
    // Leading blanks and letter case do not matter to this test: " create table" counts as CREATE
    // too.
    q.setParamCreation(FSQL.trimmed().left(6).toUpper() != u"CREATE");
    q.setSingleStatement(true);
    // Without ANALYZE the server plans the statement but does not execute it.
    q.setSql(QStringLiteral(" EXPLAIN (FORMAT TEXT) ") + FSQL);
    // The host supplies parameter values here, after the text is set and before the query opens.
    if (OnBindParams)
        OnBindParams(q);
    q.open(); // errors reach the host before the tree is touched
    QStringList rows;
    if (q.isActive()) {
        while (!q.eof()) {
            rows << q.field(0).asString();
            q.next();
        }
        q.close();
    }
    BuildTree(ParsePlanLines(PlanLines(FSQL, rows)));
}

// Replaces the whole tree. Records must come parents first, because a child looks up its parent's
// node in the list filled so far.
void TfraExplan::BuildTree(const TTreInf &ARecords)
{
    FTree->setUpdatesEnabled(false);
    FTree->clear();
    const QList<int> parents = PlanParents(ARecords);
    QList<TkdTreeNode *> nodes;
    nodes.reserve(ARecords.size());
    for (int i = 0; i < ARecords.size(); ++i) {
        const TTreDtlInf &r = ARecords.at(i);
        TkdTreeNode *parent = parents.at(i) >= 0 ? nodes.at(parents.at(i)) : nullptr;
        TkdTreeNode *node = FTree->AddNode(parent, r.strOperation);
        node->SetSubItems({r.strCost, r.strRows, r.strWidth});
        if (r.strOperation.contains(QStringLiteral("ACCESS FULL")))
            node->setForeground(0, QColor(255, 0, 0));
        nodes << node;
    }
    // Expansion starts at the first top-level node, the heading; the check covers an empty record
    // list.
    if (FTree->topLevelItemCount() > 0)
        FTree->expandRecursively(FTree->model()->index(0, 0));
    FTree->setUpdatesEnabled(true);
}

void TfraExplan::btnPlanClick()
{
    // A checkable button has already switched its state when the click arrives, so this reads the
    // new one. Both outputs are disabled while the plan is hidden.
    const bool on = FBtnPlan->isChecked();
    FPlanPanel->setVisible(on);
    Button(QStringLiteral("btnExcel"))->setEnabled(on);
    Button(QStringLiteral("btnCopy"))->setEnabled(on);
}

namespace {
// Walks the tree in order (collapsed nodes included) with each node's depth.
void WalkTree(QTreeWidgetItem *AItem, int ADepth, const std::function<void(TkdTreeNode *, int)> &AVisit)
{
    for (int i = 0; i < AItem->childCount(); ++i) {
        // The cast holds because BuildTree creates the items through AddNode; the invisible root
        // is only a starting point and is never cast.
        auto *n = static_cast<TkdTreeNode *>(AItem->child(i));
        AVisit(n, ADepth);
        WalkTree(n, ADepth + 1, AVisit);
    }
}

// Keeps a cell on one line and free of tabs, which would break up the copied text. The pair goes
// first so that "a\r\nb" gets one space, not two.
QString Flat(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\t', u' ');
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// Shows depth in plain text: depth 0 has no mark, depth 2 gets four spaces and then "┗".
QString Indented(TkdTreeNode *ANode, int ADepth)
{
    return QString(2 * ADepth, u' ') + (ADepth > 0 ? QStringLiteral("┗") : QString()) + Flat(ANode->text(0));
}
} // namespace

// One line per node, the operation followed by its figures, each line closed by CR LF, the last
// included. The column captions are left out, unlike in the Excel output.
QString TfraExplan::PlanText(const QString &ASeparator) const
{
    QString out;
    WalkTree(FTree->invisibleRootItem(), 0, [&](TkdTreeNode *n, int depth) {
        out += Indented(n, depth);
        for (const QString &s : n->SubItems())
            out += ASeparator + Flat(s);
        out += QStringLiteral("\r\n");
    });
    return out;
}

void TfraExplan::btnCopyClick()
{
    TPasteChoice choice = DefaultPasteChoice();
    // Declining the choice leaves the clipboard as it was.
    if (!AskPasteChoice(choice))
        return;
    QApplication::clipboard()->setText(PlanText(QString(choice.Separator())));
    ReportPasteDone(false);
}

void TfraExplan::btnExcelClick()
{
    TkdOption &opt = TkdOption::Global();
    QString file = PromptExcelFile(this, QStringLiteral("EXECUTEPLAN"));
    if (file.isEmpty())
        return;
    // Makes the name end in xlsx: "plan.xls" gains an "x", while "plan" and "plan.csv" become
    // "plan.xlsx" and "plan.csv.xlsx".
    if (QFileInfo(file).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) != 0)
        file += QFileInfo(file).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0 ? QStringLiteral("x")
                                                                                                : QStringLiteral(".xlsx");
    TkdWaitCursor wait;
    try {
        wb::Workbook book = wb::Workbook::blank();
        wb::Sheet &sheet = book.activeSheet();
        sheet.setColumnWidth(1, 50);
        sheet.setColumnWidth(2, 50);
        for (int i = 0; i < 4; ++i)
            sheet.setText(1, i + 1, Flat(FTree->headerItem()->text(i)));
        // Row 1 holds the captions, so nodes start at row 2; the counter lives outside the visitor
        // to run on across all depths.
        int row = 2;
        WalkTree(FTree->invisibleRootItem(), 0, [&](TkdTreeNode *n, int depth) {
            QStringList values{Indented(n, depth)};
            for (const QString &s : n->SubItems())
                values << Flat(s);
            sheet.setRowTexts(row++, 1, values);
        });
        sheet.selectA1();
        book.save(file);
    } catch (const wb::Error &e) {
        ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
        return;
    }
    ShowMessageBox(QStringLiteral("ファイルに出力しました。"), MB_OK | MB_ICONINFORMATION);
    // Reached only after a successful save, so a failed one does not change the remembered folder.
    opt.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}
