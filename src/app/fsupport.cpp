/*
 * Collects facts about the program, the libpq in use and the system, and shows them as read-only
 * text that can be copied or printed. The work is split in steps: SupportFacts queries the
 * environment, SupportText turns the result into lines without any queries of its own, and the
 * dialog's constructor joins the lines into the text box. Copy and print both take their text from
 * that box, so they give what was on display when the dialog opened, not newly gathered facts.
 */
#include "app/fsupport.h"

#include "controls/kdmemo.h"

#include "core/kdforms.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <grp.h>
#include <libpq-fe.h>
#include <unistd.h>

#ifndef VANTOR_VERSION
// The fallback has to be a string literal, because SupportFacts joins it to the next literal at
// compile time.
#define VANTOR_VERSION "0"
#endif

TSupportFacts SupportFacts()
{
    TSupportFacts f;
    f.Version = QStringLiteral(VANTOR_VERSION " (") + QSysInfo::currentCpuArchitecture() + QLatin1Char(')');
    f.ProgramPath = QCoreApplication::applicationFilePath();
    Dl_info info{};
    // Asks the dynamic loader which loaded object contains the address of PQlibVersion, so the
    // path is taken from the running process and not from a search. If the lookup fails, LibpqPath
    // stays empty.
    if (dladdr(reinterpret_cast<void *>(&PQlibVersion), &info) != 0 && info.dli_fname)
        f.LibpqPath = QString::fromLocal8Bit(info.dli_fname);
    f.LibpqVersion = PQlibVersion();
    f.OS = QSysInfo::prettyProductName();
    // An effective user id of 0 is reported as root whatever the group is. Otherwise the name of
    // the effective group is used, and getgrgid returns null when that id has no entry. Its result
    // lies in static storage, so the name is copied at once.
    if (geteuid() == 0) {
        f.Group = QStringLiteral("root");
    } else if (const group *g = getgrgid(getegid())) {
        f.Group = QString::fromLocal8Bit(g->gr_name);
    } else {
        f.Group = QStringLiteral("Unknown");
    }
    f.Path = qEnvironmentVariable("PATH");
    return f;
}

// Turns libpq's packed number into dotted text: 150004 gives 15.4, and 90603 gives 9.6.3 (90603 /
// 100 % 100 = 6). Zero or less gives an empty string.
static QString LibpqVersionText(int v)
{
    if (v <= 0)
        return QString();
    // From 10 on: major * 10000 + minor.
    return v >= 100000 ? QStringLiteral("%1.%2").arg(v / 10000).arg(v % 10000)
                       : QStringLiteral("%1.%2.%3").arg(v / 10000).arg(v / 100 % 100).arg(v % 100);
}

QStringList SupportText(const TSupportFacts &facts)
{
    QStringList s;
    s << QStringLiteral("【Kelvane情報】");
    s << QStringLiteral("  バージョン         : ") + facts.Version;
    s << QStringLiteral("  プログラムのパス   : ") + facts.ProgramPath;
    s << QString() << QStringLiteral("【PostgreSQL情報】");
    s << QStringLiteral("  libpqのパス        : ") + facts.LibpqPath;
    s << QStringLiteral("  libpqのバージョン  : ") + LibpqVersionText(facts.LibpqVersion);
    s << QString() << QStringLiteral("【OS情報】");
    s << QStringLiteral("  OS                 : ") + (facts.OS.isEmpty() ? QStringLiteral("Unknown") : facts.OS);
    s << QStringLiteral("  ユーザ権限         : ") + (facts.Group.isEmpty() ? QStringLiteral("Unknown") : facts.Group);
    // An empty PATH still splits into one empty piece, so the label line is always written.
    const QStringList pieces = facts.Path.split(QLatin1Char(':'));
    // Later entries are indented by 23 blanks, the width of the label in columns: its four
    // Japanese characters take two columns each, so it has fewer than 23 characters. A changed
    // label needs a new count.
    for (int i = 0; i < pieces.size(); ++i)
        s << (i == 0 ? QStringLiteral("  PATH環境変数       : ") : QString(23, QLatin1Char(' '))) + pieces.at(i);
    return s;
}

TfrmSupport::TfrmSupport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSupport"));
    setWindowTitle(QStringLiteral("サポート情報"));
    auto *box = new QVBoxLayout(this);
    auto *tolCmd = new QToolBar;
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The menu gets the dialog as parent because setMenu does not take ownership. The tool bar and
    // text box need none here, since adding them to the layout hands them to the dialog.
    auto *popOutput = new QMenu(this);
    QAction *actCopy = popOutput->addAction(QStringLiteral("クリップボード出力(&C)"));
    actCopy->setObjectName(QStringLiteral("actCopy"));
    QAction *actPrint = popOutput->addAction(QStringLiteral("印刷(&P)"));
    actPrint->setObjectName(QStringLiteral("actPrint"));
    if (TkdMainForm *main = TkdMainForm::Instance()) {
        actCopy->setIcon(main->Image(21));
        actPrint->setIcon(main->Image(98));
    }
    connect(actCopy, &QAction::triggered, this, [this] { GuardedCall([this] { actCopyExecute(); }); });
    connect(actPrint, &QAction::triggered, this, [this] { GuardedCall([this] { actPrintExecute(); }); });
    auto *btnOutput = new QToolButton;
    btnOutput->setObjectName(QStringLiteral("btnOutput"));
    btnOutput->setText(QStringLiteral("出力(&P)"));
    btnOutput->setMenu(popOutput);
    // The button has no action of its own, so a click opens the menu straight away.
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    tolCmd->addWidget(btnOutput);
    box->addWidget(tolCmd);
    txtSupport = new QPlainTextEdit;
    txtSupport->setObjectName(QStringLiteral("txtSupport"));
    txtSupport->setReadOnly(true);
    txtSupport->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Japanese characters two columns wide keep the colons of the labels in one column.
    txtSupport->setFont(ColumnTextFont());
    box->addWidget(txtSupport, 1);
    auto *buttons = new QDialogButtonBox;
    QPushButton *btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    box->addWidget(buttons);
    resize(594, 292);
    txtSupport->setPlainText(SupportText(SupportFacts()).join(QLatin1Char('\n')));
}

// Runs modally and returns the dialog's result: 1 after OK, 0 when it is closed another way.
int TfrmSupport::ShowWindow(QWidget *parent)
{
    TfrmSupport dlg(parent);
    return dlg.exec();
}

void TfrmSupport::actCopyExecute()
{
    QApplication::clipboard()->setText(txtSupport->toPlainText());
    ShowMessageBox(QStringLiteral("クリップボードに出力しました。"), MB_OK | MB_ICONINFORMATION);
}

// Splits the displayed text back into lines for the print window, which is opened by name with the
// values passed by key. This dialog is its parent, and the focus is then put back on the text.
void TfrmSupport::actPrintExecute()
{
    TOpenerArgs args;
    args.Parent = this;
    args.Values = {{QStringLiteral("Title"), QStringLiteral("サポート情報")},
                   {QStringLiteral("Lines"), txtSupport->toPlainText().split(QLatin1Char('\n'))}};
    kdopeners::Open(QStringLiteral("TfrmPrint"), args);
    txtSupport->setFocus();
}
