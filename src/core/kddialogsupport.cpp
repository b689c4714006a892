/*
 * Keeps window geometry in the registry, asks for file names and turns database names into path
 * parts. Each question first looks at its hook, a static that the matching Set function swaps, and
 * builds a QFileDialog only when that hook is empty; PrepareFileDialog then sets the dialog up
 * before it runs. PromptExcelFile only fills in a request for PromptSaveFile, so the save hook
 * answers it as well. Geometry is stored in two ways: position and size through the shared
 * registry object, or maximised state and size through a registry object made for the call.
 */
#include "core/kddialogsupport.h"

#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <QWidget>

namespace {
// The file list of the file dialogs in the program's language: Qt writes a folder's type
// ("Folder"), a small file's size ("38 bytes") and the times (month names) in English or
// in the machine's locale whatever the program speaks. Sizes follow the program's locale,
// folders read フォルダー, times are written in the program's own format.
class TFileListTexts : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Replaces display texts only; other roles, and the cases that break out of the switch, get
    // the model's own answer. A file of 38 bytes reads "38 バイト", while one of 1024 bytes or more
    // is written in larger units with one decimal.
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        // The cast gives null while the source is no file system model, and the base class answers
        // then.
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (Role != Qt::DisplayRole || !files || !Index.isValid())
            return QIdentityProxyModel::data(Index, Role);
        // The file model knows only its own indexes, so the proxy's index is mapped before isDir,
        // size or lastModified is asked.
        const QModelIndex source = mapToSource(Index);
        switch (Index.column()) {
        case 1:
            if (files->isDir(source))
                break;
            if (const qint64 size = files->size(source); size < 1024)
                return QStringLiteral("%1 バイト").arg(QLocale().toString(size));
            else
                return QLocale().formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
        case 2:
            if (files->isDir(source))
                return QStringLiteral("フォルダー");
            break;
        case 3:
            if (const QDateTime t = files->lastModified(source); t.isValid())
                return t.toString(QStringLiteral("yyyy/MM/dd H:mm"));
            break;
        default:
            break;
        }
        return QIdentityProxyModel::data(Index, Role);
    }
};

// The program's file dialog: kept above a window that stays on top, its list in the program's
// language.
void PrepareFileDialog(QFileDialog &Dialog)
{
    KeepDialogAbove(&Dialog);
    // The dialog is the proxy's parent and deletes it.
    Dialog.setProxyModel(new TFileListTexts(&Dialog));
    // The size, type and time columns as wide as their texts: Qt's fixed widths cut them. The
    // name column takes the room they leave, so that the last (更新日) ends inside the list.
    if (auto *view = Dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        view->header()->setStretchLastSection(false);
        view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c <= 3; ++c)
            view->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    Dialog.setSizeGripEnabled(true);
}

QString GeometryKey(const QString &Name)
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\") + Name;
}

// Returned by reference, so that SetSaveFileHook moves the old hook out of, and the new one into,
// the very object PromptSaveFile asks.
TSaveFileHook &SaveHook()
{
    static TSaveFileHook hook;
    return hook;
}

TOpenFileHook &OpenHook()
{
    static TOpenFileHook hook;
    return hook;
}

TOpenFilesHook &OpenFilesHook()
{
    static TOpenFilesHook hook;
    return hook;
}
} // namespace

void LoadDialogGeometry(QWidget *Window, const QString &Name)
{
    TkdRegistry &reg = SharedRegistry();
    const QString key = GeometryKey(Name);
    if (!reg.KeyExists(key) || !reg.OpenKey(key, false))
        return;
    const QRect g = Window->geometry();
    const int left = reg.GetInteger(QStringLiteral("Left"), g.left());
    const int top = reg.GetInteger(QStringLiteral("Top"), g.top());
    const int width = reg.GetInteger(QStringLiteral("Width"), g.width());
    const int height = reg.GetInteger(QStringLiteral("Height"), g.height());
    reg.CloseKey();
    Window->move(left, top);
    // A stored width of 0 or 20 comes out as 50, so a bad value cannot shrink the window to
    // nothing.
    Window->resize(std::max(width, 50), std::max(height, 50));
}

void SaveDialogGeometry(const QWidget *Window, const QString &Name)
{
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(GeometryKey(Name), true))
        return;
    try {
        const QRect g = Window->geometry();
        reg.WriteInteger(QStringLiteral("Left"), g.left());
        reg.WriteInteger(QStringLiteral("Top"), g.top());
        reg.WriteInteger(QStringLiteral("Width"), g.width());
        reg.WriteInteger(QStringLiteral("Height"), g.height());
    } catch (const std::exception &) {
        // The stored geometry stays as it was.
    }
    // Reached after a failed write too: the registry object is shared, and a key left open would
    // meet its next user.
    reg.CloseKey();
}

void LoadDialogSize(QWidget *Window, const QString &Key, const TDialogSizeMore &More)
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(Key, true))
        return;
    if (reg.GetInteger(QStringLiteral("WindowState"), 0) == 2) {
        Window->setWindowState(Qt::WindowMaximized);
    } else {
        // A key without values reads as state 0 with the window's own width and height, so this
        // resize then changes nothing.
        Window->resize(reg.GetInteger(QStringLiteral("Width"), Window->width()),
                       reg.GetInteger(QStringLiteral("Height"), Window->height()));
        // More runs while the key is still open, so it reads its values beside Width and Height.
        if (More)
            More(reg);
    }
    reg.CloseKey();
}

void SaveDialogSize(const QWidget *Window, const QString &Key, const TDialogSizeMore &More)
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(Key, true))
        return;
    // The destructor of TStoredDialogSize comes through here, and an exception leaving a
    // destructor would end the program.
    try {
        const int state = Window->isMaximized() ? 2 : 0;
        reg.WriteInteger(QStringLiteral("WindowState"), state);
        // A maximised window leaves Width and Height as an earlier save wrote them, so the size of
        // the full screen does not become the stored normal size.
        if (state == 0) {
            reg.WriteInteger(QStringLiteral("Width"), Window->width());
            reg.WriteInteger(QStringLiteral("Height"), Window->height());
            if (More)
                More(reg);
        }
    } catch (const std::exception &) {
        // The stored size stays as it was.
    }
    reg.CloseKey();
}

// The window is not owned and is used again in the destructor, so it must outlive this object, as
// must whatever Write refers to. Read is used only here and is not kept.
TStoredDialogSize::TStoredDialogSize(QWidget *Window, QString Key, const TDialogSizeMore &Read, TDialogSizeMore Write)
    : FWindow(Window), FKey(std::move(Key)), FWrite(std::move(Write))
{
    LoadDialogSize(FWindow, FKey, Read);
}

TStoredDialogSize::~TStoredDialogSize()
{
    SaveDialogSize(FWindow, FKey, FWrite);
}

TSaveFileHook SetSaveFileHook(TSaveFileHook Hook)
{
    TSaveFileHook previous = std::move(SaveHook());
    // A moved-from std::function has no specified content, so this assignment is needed even when
    // Hook is empty.
    SaveHook() = std::move(Hook);
    return previous;
}

TOpenFilesHook SetOpenFilesHook(TOpenFilesHook Hook)
{
    TOpenFilesHook previous = std::move(OpenFilesHook());
    OpenFilesHook() = std::move(Hook);
    return previous;
}

QStringList PromptOpenFiles(const TOpenFilesRequest &Request)
{
    // The hook's list is the answer as it stands; here an empty list, not a missing value, means
    // Cancel.
    if (OpenFilesHook())
        return OpenFilesHook()(Request);
    QFileDialog dialog(Request.Parent ? Request.Parent : DialogOwner(), Request.Title, QString(), QtFileFilter(Request.Filter));
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString PromptExcelFile(QWidget *Parent, const QString &BaseName)
{
    QString folder = TkdOption::Global().ExcelDir;
    // With a folder C:/out and the base name a the proposal starts from C:/out/a.xlsx. An empty
    // folder gets no slash, since /a.xlsx would point at the root.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    TSaveFileRequest req;
    req.Parent = Parent;
    req.FileName = UniqueFileName(folder + BaseName + QStringLiteral(".xlsx"));
    req.Filter = ExcelFileFilterFor(QStringLiteral(".XLSX")) + QStringLiteral("|すべてのファイル(*.*)|*.*");
    req.DefaultSuffix = QStringLiteral("xlsx");
    return PromptSaveFile(req);
}

QString PromptSaveFile(const TSaveFileRequest &Request)
{
    if (SaveHook()) {
        const std::optional<QString> answer = SaveHook()(Request);
        return answer.value_or(QString());
    }
    // The proposed file goes in as the dialog's directory; Qt takes from it both the folder to
    // start in and the name to preselect.
    QFileDialog dialog(Request.Parent ? Request.Parent : DialogOwner(), Request.Title, Request.FileName, QtFileFilter(Request.Filter));
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!Request.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(Request.DefaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

TOpenFileHook SetOpenFileHook(TOpenFileHook Hook)
{
    TOpenFileHook previous = std::move(OpenHook());
    OpenHook() = std::move(Hook);
    return previous;
}

QString PromptOpenFile(const TOpenFileRequest &Request)
{
    if (OpenHook()) {
        const std::optional<QString> answer = OpenHook()(Request);
        return answer.value_or(QString());
    }
    QFileDialog dialog(Request.Parent ? Request.Parent : DialogOwner(), Request.Title, Request.FileName);
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (Request.Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Set here rather than in the constructor, because the filter counts for files only;
        // setNameFilters wants a list, hence the split at ";;".
        dialog.setNameFilters(QtFileFilter(Request.Filter).split(QStringLiteral(";;")));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString SafePathPart(const QString &Name)
{
    if (Name.isEmpty())
        return Name;
    const QString safe = SafeFileName(Name);
    // Tested after the cleaning, which may itself leave nothing or only dots: an empty result
    // becomes "_" and ".." becomes "_..", an ordinary name.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("_") + safe;
    return safe;
}

QString ObjectPathPart(const QString &Name)
{
    // Only a whole name of one or two dots is caught, ".." becoming "%2E%2E"; a name like a.b goes
    // on to ObjectFileName.
    if (Name == QLatin1String(".") || Name == QLatin1String(".."))
        return QString(Name).replace(u'.', QStringLiteral("%2E"));
    return ObjectFileName({Name}, QString());
}

QString ObjectFilePart(const QString &Name)
{
    const QString part = ObjectPathPart(Name);
    // An object named _data gives "%5Fdata". Letter case is ignored because Windows normally takes
    // _data.SQL and _DATA.SQL for the same file.
    for (const char *shared : {"_DATA", "_POST_DATA", "_GRANT"})
        if (part.compare(QLatin1String(shared), Qt::CaseInsensitive) == 0)
            return QStringLiteral("%5F") + part.mid(1);
    return part;
}
