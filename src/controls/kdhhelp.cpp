/*
 * Turns help requests into local HTML pages and shows them. A request arrives through
 * OnApplicationHelp, directly or from ShowHelpContext; a context number or the index command
 * becomes a path under HelpFolder, and Open checks that path before passing it to the installed
 * hook or, without one, to TfrmHelp. The help file name, the hook and the current component are
 * shared, process-wide state held in function-local statics, so each is constructed at its first
 * use.
 */
#include "controls/kdhhelp.h"

#include "controls/kdhelpwindow.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {
QString &HelpFileRef()
{
    static QString file;
    return file;
}
std::function<bool(const QUrl &)> &OpenHookRef()
{
    static std::function<bool(const QUrl &)> hook;
    return hook;
}
// A QPointer, so it turns null by itself when the registered component is destroyed; the
// destructor needs no unregistering.
QPointer<THTMLHelp> &InstanceRef()
{
    static QPointer<THTMLHelp> help;
    return help;
}
} // namespace

THTMLHelp::THTMLHelp(QObject *AOwner) : QObject(AOwner)
{
    InstanceRef() = this;
}

THTMLHelp::~THTMLHelp() = default;

THTMLHelp *THTMLHelp::Instance() { return InstanceRef(); }

void THTMLHelp::SetApplicationHelpFile(const QString &file) { HelpFileRef() = file; }

QString THTMLHelp::ApplicationHelpFile()
{
    if (!HelpFileRef().isEmpty())
        return HelpFileRef();
    // With a program at /opt/app/vantor this gives /opt/app/vantor.chm. Only the last suffix is
    // dropped, so a.b.exe gives a.b.chm.
    const QString exe = QCoreApplication::applicationFilePath();
    const QFileInfo fi(exe.isEmpty() ? QStringLiteral("vantor") : exe);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".chm");
}

void THTMLHelp::SetOpenHook(std::function<bool(const QUrl &)> hook) { OpenHookRef() = std::move(hook); }

QString THTMLHelp::HelpFolder()
{
    // A candidate folder counts only if it holds index.html.
    return ProgramResourceFolder(QStringLiteral("help"), "VANTOR_HELP_DIR",
                                 [](const QString &c) { return QFileInfo::exists(c + QStringLiteral("/index.html")); });
}

QString THTMLHelp::PageFor(int context)
{
    const QString folder = HelpFolder();
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("/%1.html").arg(context);
}

bool THTMLHelp::Open(const QString &page)
{
    if (!page.isEmpty() && !QFileInfo::exists(page) && !HelpFolder().isEmpty()) {
        // The help is there but has no page for this context: say which page is missing
        // rather than silently showing another one.
        ShowMessageBox(QStringLiteral("ヘルプのページが見つかりません。\r\n") + QDir::toNativeSeparators(page),
                       MB_ICONERROR);
        return false;
    }
    // Reached with a missing page only when no help folder was found, since the check above has
    // already returned for the other case.
    if (page.isEmpty() || !QFileInfo::exists(page)) {
        ShowMessageBox(QStringLiteral("ヘルプファイルが見つかりません。\r\n") + QDir::toNativeSeparators(
                           HelpFolder().isEmpty() ? QStringLiteral("help/index.html") : page),
                       MB_ICONERROR);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(page);
    // The program's own help window; its ブラウザで開く hands the page to the desktop.
    const bool ok = OpenHookRef() ? OpenHookRef()(url) : TfrmHelp::ShowPage(url) != nullptr;
    if (!ok)
        ShowMessageBox(QStringLiteral("ヘルプを表示できません。\r\n") + QDir::toNativeSeparators(page), MB_ICONERROR);
    return ok;
}

bool THTMLHelp::OnApplicationHelp(int Command, qintptr Data, bool &CallHelp)
{
    // Only the suffix is tested, in any letter case; the named file need not exist.
    if (QFileInfo(ApplicationHelpFile()).suffix().compare(QLatin1String("chm"), Qt::CaseInsensitive) != 0)
        return false;
    // Cleared before the switch, so even an unknown command counts as handled. The return value is
    // false on every path, so callers must read CallHelp to tell.
    CallHelp = false;
    switch (Command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        Open(PageFor(int(Data)));
        break;
    case HELP_INDEX:
    case HELP_FINDER: {
        const QString folder = HelpFolder();
        Open(folder.isEmpty() ? QString() : folder + QStringLiteral("/index.html"));
        break;
    }
    case HELP_SETPOPUP_POS:
        // The low 16 bits are x and the next 16 are y: 0x00C80064 gives (100, 200).
        FPopupPos = QPoint(int(quint32(Data) & 0xFFFF), int((quint32(Data) >> 16) & 0xFFFF));
        break;
    default:
        break;
    }
    return false;
}

void ShowHelpContext(int context)
{
    bool callHelp = true;
    if (THTMLHelp *help = THTMLHelp::Instance()) {
        help->OnApplicationHelp(HELP_CONTEXT, context, callHelp);
    } else {
        // The temporary registers itself as the instance, and its destruction at the end of this
        // block leaves the instance null again.
        THTMLHelp temp;
        temp.OnApplicationHelp(HELP_CONTEXT, context, callHelp);
    }
}
