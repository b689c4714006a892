/*
 * Builds the dialog that collects the target, sheet, form book, start cell, direction and heading
 * choice for an Excel export, and writes them to the global options when accepted. The constructor
 * fills the controls from TkdOption::Global(), so the last accepted choices come back the next
 * time. The browse buttons only replace the text of their fields; the validation happens in
 * btnOkClick, which stores nothing until each check has passed. The target file name is not among
 * the stored options and has to be read from its field.
 */
#include "frames/xls_sql_dialog.h"

#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolButton>
#include <algorithm>
#include <functional>


namespace {
// Serves the form file prompt; btnSaveFileClick builds the same filter text itself, so a change to
// the offered types belongs in both places.
QString FileFilter()
{
    return ExcelFileFilterFor(QStringLiteral(".XLSX")) + QStringLiteral("|すべてのファイル(*.*)|*.*");
}
}

TfrmXlsSQL::TfrmXlsSQL(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmXlsSQL"));
    setWindowTitle(QStringLiteral("EXCEL出力(SQL結果)"));
    const TkdOption &opt = TkdOption::Global();
    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout();
    outer->addLayout(grid);
    // The edit is taken as a reference to the member pointer, so the call itself sets FSaveFile or
    // FFormFile; the button is returned for the caller to connect.
    auto addFileRow = [&](int row, const QString &label, TkdStrEdit *&edit, const QString &name,
                          const QString &buttonName) {
        grid->addWidget(new QLabel(label, this), row, 0);
        edit = new TkdStrEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(320);
        grid->addWidget(edit, row, 1);
        auto *b = new QToolButton(this);
        b->setObjectName(buttonName);
        b->setText(QStringLiteral("..."));
        grid->addWidget(b, row, 2);
        return b;
    };
    QToolButton *browseSave = addFileRow(0, QStringLiteral("保存ファイル名"), FSaveFile,
                                         QStringLiteral("txtSaveFile"), QStringLiteral("btnSaveFile"));
    grid->addWidget(new QLabel(QStringLiteral("シート名"), this), 1, 0);
    FSheet = new TkdStrEdit(this);
    FSheet->setObjectName(QStringLiteral("txtSheet"));
    FSheet->setText(opt.ExcelSheet);
    grid->addWidget(FSheet, 1, 1);
    QToolButton *browseForm = addFileRow(2, QStringLiteral("フォームファイル"), FFormFile,
                                         QStringLiteral("txtFormFile"), QStringLiteral("btnFormFile"));
    FFormFile->setText(opt.ExcelForm);

    auto *pos = new QGroupBox(QStringLiteral("開始位置"), this);
    auto *posRow = new QHBoxLayout(pos);
    posRow->addWidget(new QLabel(QStringLiteral("桁"), pos));
    FColumn = new TkdComboBox(pos);
    FColumn->setObjectName(QStringLiteral("cmbColumn"));
    FColumn->addItems(XlsColumnNames());
    FColumn->setMaxVisibleItems(20);
    // The stored column is zero-based and equals the list index: 0 is "A", 255 is "IV". Clamping
    // keeps an out-of-range setting from leaving the box without a selection.
    FColumn->setCurrentIndex(std::clamp(opt.ExcelLeft, 0, 255));
    posRow->addWidget(FColumn);
    posRow->addWidget(new QLabel(QStringLiteral("行"), pos));
    FRow = new TkdNumEdit(pos);
    FRow->setObjectName(QStringLiteral("txtRow"));
    // The stored row is zero-based and the user sees it from 1, so a stored 4 appears as 5;
    // btnOkClick subtracts the 1 again.
    FRow->SetValueInt(opt.ExcelTop + 1);
    posRow->addWidget(FRow);
    posRow->addStretch();
    outer->addWidget(pos);

    // Each button's id is its position in the list, and btnOkClick stores that id as the option
    // value. Reordering the captions would therefore change the meaning of settings already saved.
    auto radios = [&](const QString &title, const QStringList &items, QButtonGroup *&group, int checked) {
        auto *box = new QGroupBox(title, this);
        auto *l = new QHBoxLayout(box);
        group = new QButtonGroup(box);
        for (int i = 0; i < items.size(); ++i) {
            auto *r = new QRadioButton(items.at(i), box);
            group->addButton(r, i);
            l->addWidget(r);
            r->setChecked(i == checked);
        }
        outer->addWidget(box);
    };
    radios(QStringLiteral("出力方向"), {QStringLiteral("縦方向"), QStringLiteral("横方向")}, FMode,
           std::clamp(opt.ExcelMode, 0, 1));
    radios(QStringLiteral(" 列タイトル出力 "),
           {QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"), QStringLiteral("出力しない")}, FTitle,
           std::clamp(int(opt.ExcelTitle), 0, 2));
    FRefresh = new QCheckBox(QStringLiteral("最新のデータを読み直してから出力する"), this);
    FRefresh->setObjectName(QStringLiteral("chkRefresh"));
    FRefresh->setChecked(opt.ExcelRefresh);
    outer->addWidget(FRefresh);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    FOk = new QPushButton(QStringLiteral("開始"), this);
    FOk->setObjectName(QStringLiteral("btnOk"));
    FCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    outer->addLayout(buttons);

    connect(FOk, &QPushButton::clicked, this, &TfrmXlsSQL::btnOkClick);
    // Cancel ends with 2, while Esc ends with QDialog's own 0, so a caller should test for 1 to
    // recognise acceptance.
    connect(FCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(browseSave, &QToolButton::clicked, this, &TfrmXlsSQL::btnSaveFileClick);
    connect(browseForm, &QToolButton::clicked, this, [this] {
        QString text = FFormFile->text();
        // Takes off one trailing separator before the prompt: "/data/out/" is passed as
        // "/data/out".
        if (text.endsWith(u'/') || text.endsWith(u'\\'))
            text.chop(1);
        const QString chosen = PromptOpenFile({this, QString(), text, FileFilter()});
        if (!chosen.isEmpty())
            FFormFile->setText(chosen);
    });
}

std::function<void(TfrmXlsSQL *)> &TfrmXlsSQL::ShowHook()
{
    static std::function<void(TfrmXlsSQL *)> hook;
    return hook;
}

void TfrmXlsSQL::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // The zero timer runs the hook from the event loop, after this handler has returned, so the
    // hook can press buttons or close the dialog. It is looked up again at that moment and must
    // still be set then.
    if (ShowHook())
        QTimer::singleShot(0, this, [this] { ShowHook()(this); });
}

void TfrmXlsSQL::btnSaveFileClick()
{
    QString text = FSaveFile->text();
    if (text.endsWith(u'/') || text.endsWith(u'\\'))
        text.chop(1);
    TSaveFileRequest req;
    req.Parent = this;
    req.FileName = text;
    req.Filter = ExcelFileFilterFor(QStringLiteral(".XLSX")) + QStringLiteral("|すべてのファイル(*.*)|*.*");
    const QString chosen = PromptSaveFile(req);
    // Only a name picked here passes through XlsTargetFileName; a typed one is adjusted in
    // btnOkClick.
    if (!chosen.isEmpty())
        FSaveFile->setText(XlsTargetFileName(chosen));
}

void TfrmXlsSQL::btnOkClick()
{
    bool ok = false;
    const qint64 row = FRow->text().trimmed().toLongLong(&ok);
    // Empty or non-numeric text fails the conversion and gets the same message as a number out of
    // range.
    if (!ok || row < 1 || row > 65536) {
        ShowMessageBox(QStringLiteral("行は 1 ～ 65536 の範囲で指定して下さい。"), MB_OK | MB_ICONWARNING);
        FRow->setFocus();
        return;
    }
    const QString form = FFormFile->text();
    // An empty form name is allowed and skips both form checks.
    if (!form.isEmpty()) {
        if (!QFileInfo(form).isFile()) {
            ShowMessageBox(form + QStringLiteral(" が存在しません。"), MB_OK | MB_ICONWARNING);
            FFormFile->setFocus();
            return;
        }
        if (QFileInfo(form).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0) {
            ShowMessageBox(form + QStringLiteral(" は .xls 形式のため、フォームファイルに使用できません。"
                                                 ".xlsx 形式で保存したファイルを指定して下さい。"),
                           MB_OK | MB_ICONWARNING);
            FFormFile->setFocus();
            return;
        }
    }
    // Only .xlsx books are written: a target typed as ".xls" is written as ".xlsx".
    QString target = FSaveFile->text();
    if (QFileInfo(target).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0) {
        // Done before the existence test, so the overwrite question concerns the final name:
        // "a.xls" becomes "a.xlsx". The field is updated too, because the caller gets the name
        // from there.
        target += u'x';
        FSaveFile->setText(target);
    }
    // An empty target passes without a question. Answering No, the default button, keeps the
    // dialog open with no option changed.
    if (!target.isEmpty() && QFileInfo(target).isFile()) {
        if (ShowMessageBox(target + QStringLiteral(" はすでに存在します。\r\n上書きしますか？"),
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
    }
    TkdOption &opt = TkdOption::Global();
    opt.ExcelSheet = FSheet->text();
    opt.ExcelForm = form;
    // checkedId() is -1 when no button is checked, which is stored as 0, the first choice.
    opt.ExcelMode = std::max(0, FMode->checkedId());
    opt.ExcelTitle = TTitleMode(std::max(0, FTitle->checkedId()));
    opt.ExcelRefresh = FRefresh->isChecked();
    // Rows 1 to 65536 are stored as 0 to 65535, so the narrowing to int loses nothing.
    opt.ExcelTop = int(row - 1);
    opt.ExcelLeft = std::max(0, FColumn->currentIndex());
    done(1);
}
