// Sample source window.
#include "app/fsample.h"
#include "platform/file_write.h"

#include "controls/kdmemo.h"
#include "core/kddialogsupport.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The constructor and the destructor both take the key from here, so the layout is read from the
// place where it was saved.
QString LayoutKey()
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\SAMPLE");
}
} // namespace

QString TfrmSample::SampleFolder()
{
    return ProgramResourceFolder(QStringLiteral("sample"), "VANTOR_SAMPLE_DIR",
                                 [](const QString &c) { return QFileInfo(c).isDir(); });
}

TfrmSample::TfrmSample(QWidget *AOwner) : TkdForm(AOwner)
{
    setObjectName(QStringLiteral("frmSample"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    // Closing also deletes the window. That runs the destructor, which saves the layout, and
    // empties the caller's QPointer, so the next ShowWindow builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto *tolCmd = new QToolBar(this);
    btnExit = new QToolButton(tolCmd);
    btnExit->setText(QStringLiteral("終了(&X)"));
    btnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without a main form the window still works; it only lacks its icons.
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        btnExit->setIcon(host->Image(42));
        setWindowIcon(host->Image(99));
    }
    tolCmd->addWidget(btnExit);
    box->addWidget(tolCmd);
    txtSample = new TkdMemo(this);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    txtSample->setReadOnly(true);
    txtSample->setWrapMode(QsciScintilla::WrapNone);
    box->addWidget(txtSample, 1);
    connect(btnExit, &QToolButton::clicked, this, &QWidget::close);
    // The window belongs to the editor that opened it (it is a window of its own, not a child
    // of the editor): it closes when that editor goes, and so never outlives the program's
    // windows.
    if (AOwner)
        connect(AOwner, &QObject::destroyed, this, &QWidget::close);
    // The default size comes before LoadDialogSize, and the centring after both, because rect()
    // has to be that of the final size.
    resize(671, 477);
    LoadDialogSize(this, LayoutKey());
    if (TkdMainForm *host = TkdMainForm::Instance())
        if (QWidget *main = host->Widget())
            move(main->geometry().center() - rect().center());
}

// The position is written along with the size. The QWidget part is still intact in this destructor
// body, so x() and y() can be read through the captured pointer.
TfrmSample::~TfrmSample()
{
    SaveDialogSize(this, LayoutKey(), [this](TkdRegistry &reg) {
        reg.WriteInteger(QStringLiteral("Left"), x());
        reg.WriteInteger(QStringLiteral("Top"), y());
    });
}

// SampleWindow is the caller's own slot, taken by reference: it is filled when empty and otherwise
// its window is reused. The result is 0 whether or not a sample was found.
int TfrmSample::ShowWindow(QWidget *AOwner, QPointer<TfrmSample> &SampleWindow, int ObjectType)
{
    if (!SampleWindow) {
        SampleWindow = new TfrmSample(AOwner);
        SampleWindow->setWindowTitle(NameOfObjectType(ObjectType) + QStringLiteral(" - サンプル"));
    }
    QString file;
    const QString folder = SampleFolder();
    if (!folder.isEmpty() && ObjectType == 52)
        file = folder + QStringLiteral("/function.sql");
    else if (!folder.isEmpty() && ObjectType == 55)
        file = folder + QStringLiteral("/type.sql");
    // Within the bound of a text file: a larger one is no sample, and read as none.
    QByteArray bytes;
    // An empty name means no folder or a type other than 52 and 55, and it is tested first so that
    // no read is tried with it.
    if (file.isEmpty() || ReadFileWithin(file, kMaxTextFileBytes, bytes, nullptr) != TOwnRead::Read) {
        ShowMessageBox(QStringLiteral("ファイルが見つかりません。"), MB_ICONWARNING | MB_OK);
        // This also closes a window that was still showing an earlier sample. It is deleted on
        // close, so SampleWindow must not be used after this.
        SampleWindow->close();
        return 0;
    }
    TkdMemo *memo = SampleWindow->txtSample;
    // The memo is writable only while its text is replaced.
    memo->setReadOnly(false);
    memo->setText(DecodeFileText(bytes, GetFileEncoding()));
    memo->setReadOnly(true);
    // Loading is not an edit: the modified mark is cleared, and the emptied undo history keeps
    // undo from going back to the text before the load.
    memo->setModified(false);
    memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    SampleWindow->show();
    // A reused window may lie behind others, where show() alone would not bring it to the front.
    SampleWindow->raise();
    SampleWindow->activateWindow();
    return 0;
}
