// Every window and dialog the menus reach, opened through the real menus of the real program on
// a copy of the sample database, and in each the round of keys a user may give (letters,
// digits, Enter, Esc, Tab, Delete, F2, the arrows, Ctrl+C/V/Z/A) and a click into each control
// that shows. The walk follows the main window's menu bar, the menu each child window puts
// into it and the child window's tool bars; a dialog that one of those commands opens is worked
// in while it waits for the user, and closed. Questions are answered キャンセル (いいえ where there
// is no キャンセル); a file dialog or any other window that a key or click opens is closed
// again. Each case passes when the program is still there and every window still closes (what
// was typed is then dropped). Under the sanitizers (scripts/sanitize.sh) the same cases show
// any memory fault or undefined behaviour the keys and clicks run into.
//
// Each window is read as by a user of the keyboard alone: a control of its own has the focus
// when it opens and after its own commands; every key its captions show is shown once and
// works when pressed (a button pressed, a command of a tool bar or a menu run, a tab chosen, a
// field focused, the window closed by its 終了); its captions and menus show no English word.
#include "app/shown_keys.h"
#include "controls/kdmemo.h"
#include "core/kdforms.h"
#include "core/kdsub_start.h"
#include "support/key_sweep.h"
#include "support/options_guard.h"
#include "support/sample_walk.h"
#include "support/testdb_program.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>
#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <utility>

namespace {

// Receives the addresses the program hands to the desktop (the help menu's web pages): no
// browser starts.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public Q_SLOTS:
    void Open(const QUrl &AUrl) { Urls << AUrl; }
};

// Commands the walk leaves alone: ending the program, logging off and closing the window in
// front end what the walk works in (closing is what each case checks at its end). Run, a
// window's 終了 closed it before the round of keys and clicks reached it.
bool LeftAlone(const QAction *AAction)
{
    static const QStringList names = {QStringLiteral("actFileExit"), QStringLiteral("actDBLogoff"),
                                      QStringLiteral("actWindowClose"), QStringLiteral("actExit"),
                                      QStringLiteral("actClose"), QStringLiteral("btnExit")};
    return names.contains(AAction->objectName());
}

// The Latin words a caption may show besides names and values. Anything else is an English
// word where a Japanese one belongs.
bool AllowedLatin(const QString &AWord)
{
    static const QSet<QString> words = {
        // The program's name.
        QStringLiteral("Kelvane"), QStringLiteral("for"), QStringLiteral("Symfoware"),
        // Formats, products and terms the user knows by these names: the buttons' OK, the
        // output formats (tar is pg_dump's, BE/LE the byte orders of UTF-16), the server and
        // its object identifier, I/O, the designed abbreviations 名前TBL and the matrix's
        // OBJECT＼参照 (a workbook's corner cell too).
        QStringLiteral("OK"), QStringLiteral("SQL"), QStringLiteral("CSV"), QStringLiteral("PDF"),
        QStringLiteral("Excel"), QStringLiteral("EXCEL"), QStringLiteral("tar"), QStringLiteral("BE"),
        QStringLiteral("LE"), QStringLiteral("DDL"), QStringLiteral("ID"), QStringLiteral("DB"),
        QStringLiteral("PostgreSQL"), QStringLiteral("OID"), QStringLiteral("IO"), QStringLiteral("TBL"),
        QStringLiteral("OBJECT"),
        // The designed captions that stand as they are: the sequence editor's NoMinValue,
        // NoMaxValue and NONE, the colour panel's FG and BG, the privilege panels' Admin Option
        // and Grant Option (GRANT OPTION in the tablespace editor), the adviser's NONUNIQUE
        // INDEX, the function runner's RESULT and the user list's True and False.
        QStringLiteral("NoMinValue"), QStringLiteral("NoMaxValue"), QStringLiteral("NONE"), QStringLiteral("FG"),
        QStringLiteral("BG"), QStringLiteral("Admin"), QStringLiteral("Grant"), QStringLiteral("Option"),
        QStringLiteral("OPTION"), QStringLiteral("NONUNIQUE"), QStringLiteral("RESULT"), QStringLiteral("True"),
        QStringLiteral("False"),
        // SQL's own words, where a caption names an object kind (the editors' titles and
        // menus), a statement, a clause, a COPY format or an isolation level as SQL writes it.
        QStringLiteral("TABLE"), QStringLiteral("VIEW"), QStringLiteral("INDEX"), QStringLiteral("SEQUENCE"),
        QStringLiteral("FUNCTION"), QStringLiteral("TYPE"), QStringLiteral("TRIGGER"), QStringLiteral("RULE"),
        QStringLiteral("CONSTRAINT"), QStringLiteral("TABLESPACE"), QStringLiteral("DATABASE"),
        QStringLiteral("USER"), QStringLiteral("ROLE"), QStringLiteral("SELECT"), QStringLiteral("INSERT"),
        QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("TRUNCATE"), QStringLiteral("CREATE"),
        QStringLiteral("DROP"), QStringLiteral("COMMIT"), QStringLiteral("SET"), QStringLiteral("SESSION"),
        QStringLiteral("AUTHORIZATION"), QStringLiteral("GRANT"), QStringLiteral("ADMIN"), QStringLiteral("WHERE"),
        QStringLiteral("LIKE"), QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NULL"),
        QStringLiteral("PRIMARY"), QStringLiteral("FOREIGN"), QStringLiteral("UNIQUE"), QStringLiteral("KEY"),
        QStringLiteral("CHECK"), QStringLiteral("EXCLUDE"), QStringLiteral("ALSO"), QStringLiteral("INSTEAD"),
        QStringLiteral("TEXT"), QStringLiteral("BINARY"), QStringLiteral("serializable"),
        // Key names.
        QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("Tab"),
        QStringLiteral("Enter"), QStringLiteral("Esc"), QStringLiteral("Del"), QStringLiteral("SPACE"),
        // Units.
        QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("ms"),
    };
    return words.contains(AWord);
}

// Captions designed to show one key in one window: 編集's 貼り付け(&P) and 前を検索(&P), and the
// tool windows whose own menu shows O, as every object menu does, beside a button 開く(&O) or
// 出力(&O). They are the program's captions and stay as they are: the key moves between its
// holders (a button takes it before the menu bar), and such a menu opens by Alt and the arrows.
bool DesignedSharedKey(QStringList ACaptions)
{
    static const QList<QStringList> designed = {
        {QStringLiteral("前を検索(&P)"), QStringLiteral("貼り付け(&P)")},
        {QStringLiteral("ユーザー情報(&O)"), QStringLiteral("開く(&O)")},
        {QStringLiteral("テーブルスペース情報(&O)"), QStringLiteral("開く(&O)")},
        {QStringLiteral("マトリックス表(&O)"), QStringLiteral("出力(&O)")},
        {QStringLiteral("パフォーマンス情報(&O)"), QStringLiteral("出力(&O)")},
    };
    ACaptions.sort();
    ACaptions.removeDuplicates();
    return designed.contains(ACaptions);
}

// Dialogs of Qt itself, which the program only uses: closed, never worked in (a key in a file
// dialog's list may delete the user's files).
bool QtOwnDialog(const QWidget *AWindow)
{
    return qobject_cast<const QFileDialog *>(AWindow) || qobject_cast<const QColorDialog *>(AWindow)
           || qobject_cast<const QFontDialog *>(AWindow) || qobject_cast<const QMessageBox *>(AWindow)
           || qobject_cast<const QInputDialog *>(AWindow) || qobject_cast<const QProgressDialog *>(AWindow);
}

class EveryWindowTest : public testdb::SampleWalkTest
{
protected:
    void BeforeLogon() override
    {
        // Qt's own texts in Japanese (the file dialogs, the file list's column titles).
        CopySample(QStringLiteral("everywin"));
        ASSERT_NE(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("Name"))
            << "Qt's Japanese texts (qtbase_ja.qm of qt6-translations-l10n) are missing";
        ASSERT_TRUE(FWork.isValid());
        // The names the catalog of the database holds: a caption that shows one shows data.
        const QString names = testdb::psqlValue(
            QStringLiteral("SELECT string_agg(DISTINCT n, ' ') FROM (SELECT relname::text n FROM pg_class UNION SELECT attname "
                           "FROM pg_attribute UNION SELECT typname FROM pg_type UNION SELECT proname FROM pg_proc UNION "
                           "SELECT nspname FROM pg_namespace UNION SELECT rolname FROM pg_roles UNION SELECT datname FROM "
                           "pg_database UNION SELECT spcname FROM pg_tablespace UNION SELECT conname FROM pg_constraint "
                           "UNION SELECT tgname FROM pg_trigger UNION SELECT rulename FROM pg_rewrite UNION SELECT name "
                           "FROM pg_settings UNION SELECT amname FROM pg_am) s"),
            QString(), FDatabase);
        for (const QString &w : names.split(QRegularExpression(QStringLiteral("[^A-Za-z]+")), Qt::SkipEmptyParts))
            FCatalogWords.insert(w);
        ASSERT_FALSE(FCatalogWords.isEmpty());
        // A file name typed into a window and run lands in a folder of the test's own.
        FOldDir = QDir::currentPath();
        QDir::setCurrent(FWork.path());
        for (const char *scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &FUrls, "Open");
    }
    void TearDown() override
    {
        SampleWalkTest::TearDown();
        for (const char *scheme : {"http", "https", "file", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        if (!FOldDir.isEmpty())
            QDir::setCurrent(FOldDir);
        std::cout << FOpened.size() << " windows opened, " << FClicks << " clicks, " << FKeys << " keys (" << FShownKeys
                  << " shown keys, " << FCommandKeys << " command keys): " << FOpened.join(QStringLiteral(", ")).toStdString()
                  << std::endl;
        for (const TReached &r : std::as_const(FReached))
            std::cout << "  {\"" << r.Command.toStdString() << "\", \"" << r.Class.toStdString() << "\"}, // "
                      << r.Clicks << " clicks, " << r.Keys << " keys, " << r.Inputs << " inputs" << std::endl;
    }

    // A window the walk reached: the command that opened it (its owner's class and the
    // command's name), and what it took of the round.
    struct TReached {
        QString Command;
        QString Class;
        QString Route;
        int Clicks = 0;
        int Keys = 0;
        int Inputs = 0; // controls that take keys
    };

    // Notes a window a command opened, for the case's checks, and looks at where it opened: a
    // window inside the main window lies whole inside the work area (its title bar and close
    // button reachable), which shows no scroll bar; a dialog or a window of its own is no
    // larger than the main window of that size, so it fits wherever the main window fits.
    int Reach(const QString &ACommand, QWidget *AWindow, const QString &ARoute)
    {
        TReached r;
        r.Command = ACommand;
        r.Class = QString::fromLatin1(AWindow->metaObject()->className());
        r.Route = ARoute;
        FReached << r;
        const QString where = ARoute + QStringLiteral(": ") + r.Class;
        if (auto *frame = qobject_cast<QMdiSubWindow *>(AWindow->parentWidget())) {
            const QRect area = Main->mdiMain->viewport()->rect();
            const QRect g = frame->geometry();
            if (!frame->isMaximized() && !frame->isMinimized() && !area.contains(g))
                ADD_FAILURE() << where.toStdString() << " opens at " << g.x() << "," << g.y() << " " << g.width() << "x"
                              << g.height() << ", not inside the work area of " << area.width() << "x" << area.height();
            if (Main->mdiMain->horizontalScrollBar()->isVisible() || Main->mdiMain->verticalScrollBar()->isVisible())
                ADD_FAILURE() << where.toStdString() << ": the work area shows a scroll bar";
        } else if (AWindow->isWindow()) {
            const QSize room(1024, 720);
            const QSize size = AWindow->size();
            if (size.width() > room.width() || size.height() > room.height())
                ADD_FAILURE() << where.toStdString() << " opens " << size.width() << "x" << size.height()
                              << ", larger than the main window of the first size";
        }
        Inspect(AWindow, where, true);
        return int(FReached.size()) - 1;
    }

    // The test's screen has no window manager: where no shown window is active any more (a
    // dialog or a menu closed), AWindow's window is activated, as a window manager activates a
    // window that opens or the one below a window that closed.
    static void ActivatedAsByTheWindowManager(QWidget *AWindow)
    {
        QWidget *active = QApplication::activeWindow();
        if (!active || !active->isVisible())
            QApplication::setActiveWindow(AWindow->window());
    }

    void Fault(QWidget *AWindow, const QString &AWhere, const QString &AFault)
    {
        Fault(QString::fromLatin1(AWindow->metaObject()->className()), AWhere, AFault);
    }
    void Fault(const QString &AClass, const QString &AWhere, const QString &AFault)
    {
        const QString key = AClass + QLatin1Char(' ') + AFault;
        if (!FFaults.contains(key)) {
            FFaults.insert(key);
            ADD_FAILURE() << AWhere.toStdString() << ": " << AFault.toStdString();
        }
    }

    // The shown key of the control AHolder (a tab AHolder's tab ATab), when no other caption of
    // the window shows it and a press can reach it: not from a control that takes every key
    // as its input (the hot-key list), which the user leaves by Tab first. 0 otherwise.
    static int UsableKey(QWidget *AWindow, QWidget *AHolder, int ATab = -1)
    {
        const QList<shownkeys::TShownKey> keys = shownkeys::ShownKeys(AWindow);
        int key = 0;
        for (const shownkeys::TShownKey &k : keys)
            if (k.Holder == AHolder && k.Tab == ATab)
                key = k.Key;
        const auto shown = std::count_if(keys.cbegin(), keys.cend(), [&](const shownkeys::TShownKey &k) { return k.Key == key; });
        const QWidget *f = QApplication::focusWidget();
        return key && shown == 1 && !(f && f->property("TakesEveryKey").toBool()) ? key : 0;
    }

    // The keys of the window's labels and group boxes pressed, each moving the focus to the field
    // its caption names (into the group).
    void PressFieldKeys(QWidget *AWindow, const QString &AWhere)
    {
        QPointer<QWidget> window(AWindow);
        for (const shownkeys::TShownKey &k : shownkeys::ShownKeys(AWindow)) {
            auto *label = qobject_cast<QLabel *>(k.Holder.data());
            auto *group = qobject_cast<QGroupBox *>(k.Holder.data());
            QWidget *field = label ? label->buddy() : group;
            if (!window || !window->isVisible() || !field || !field->isVisible() || !field->isEnabled()
                || (group && group->isCheckable()))
                continue;
            const int key = UsableKey(window, k.Holder);
            if (!key)
                continue;
            QPointer<QWidget> target(field);
            Step(window, [&] {
                if (window)
                    shownkeys::PressAlt(window, key);
            });
            ++FKeys;
            ++FShownKeys;
            QWidget *f = QApplication::focusWidget();
            if (window && target && !(f && (f == target || target->isAncestorOf(f) || target->focusProxy() == f)))
                Fault(window, AWhere,
                      QStringLiteral("%1 of 「%2」 leaves the focus on %3")
                          .arg(shownkeys::KeyName(key), k.Caption, QString::fromStdString(shownkeys::FocusName())));
        }
    }

    // A button pressed by its shown key, as the user presses it: true when the key clicked it.
    bool PressedByItsKey(QWidget *AWindow, QAbstractButton *AButton, const QString &AWhere)
    {
        const int key = AButton->isEnabled() ? UsableKey(AWindow, AButton) : 0;
        if (!key)
            return false;
        QPointer<QWidget> window(AWindow);
        QPointer<QAbstractButton> button(AButton);
        const QString caption = AButton->text();
        bool clicked = false;
        QObject guard;
        QObject::connect(AButton, &QAbstractButton::clicked, &guard, [&] { clicked = true; });
        shownkeys::PressAlt(AWindow, key);
        ++FKeys;
        ++FShownKeys;
        WaitFor([&] { return clicked || !button || !button->isVisible() || !window || !window->isVisible(); }, 10000);
        if (!clicked && button && window)
            Fault(window, AWhere,
                  QStringLiteral("%1 does not press 「%2」 (the focus is on %3)")
                      .arg(shownkeys::KeyName(key), caption, QString::fromStdString(shownkeys::FocusName())));
        return clicked || !button;
    }

    // What a window offers the keyboard and the eye as it opens (AOpening) or shows a page: a
    // control of its own holds the focus; each key its captions show is shown once and leads
    // somewhere; no caption shows an English word. Each fault is reported once per window
    // class.
    void Inspect(QWidget *AWindow, const QString &AWhere, bool AOpening)
    {
        auto report = [&](const QString &AFault) { Fault(AWindow, AWhere, AFault); };
        if (AOpening)
            ActivatedAsByTheWindowManager(AWindow);
        if (AOpening && !WaitFor([&] { return shownkeys::FocusInside(AWindow); }, 20000))
            report(QStringLiteral("opens with the focus on ") + QString::fromStdString(shownkeys::FocusName()));
        for (const QString &f : shownkeys::KeyFaults(AWindow, shownkeys::ShownKeys(AWindow)))
            report(f);
        for (const QString &caption : shownkeys::Captions(AWindow))
            for (const QString &w : shownkeys::LatinWords(caption))
                if (!AllowedLatin(w) && !FCatalogWords.contains(w))
                    report(QStringLiteral("「%1」 shows the English word %2").arg(caption, w));
    }

    // The windows the case must reach, each by its command (owner class / command name, as
    // the menus and tool bars hold it), and every window the walk reached worked in: clicked
    // into, and given keys where it has a control that takes them. A command renamed, moved
    // or disabled by a changed enabling rule fails here, not silently.
    void ExpectReached(const QList<std::pair<const char *, const char *>> &AExpected)
    {
        for (const auto &[command, cls] : AExpected) {
            const bool found = std::any_of(FReached.cbegin(), FReached.cend(), [&](const TReached &r) {
                return r.Command == QLatin1String(command) && r.Class == QLatin1String(cls);
            });
            EXPECT_TRUE(found) << command << " did not open " << cls;
        }
        for (const TReached &r : std::as_const(FReached)) {
            EXPECT_GT(r.Clicks, 0) << r.Class.toStdString() << " (" << r.Route.toStdString() << ") took no click";
            if (r.Inputs > 0)
                EXPECT_GT(r.Keys, 0) << r.Class.toStdString() << " (" << r.Route.toStdString() << ") took no key";
        }
    }

    // Closes the windows not in AKeep, as the user leaves them (a window that shows the key of
    // its 終了 is closed by it); what was typed is dropped. Each must close.
    void CloseAllBut(const QList<QWidget *> &AKeep, const QString &AWhere)
    {
        SampleWalkTest::CloseAllBut(AKeep, AWhere, [this, AWhere](QWidget *w) { CloseByItsKey(w, AWhere); });
    }

    // A window closed by the key its 終了 (閉じる) button shows, in front as the user has it.
    void CloseByItsKey(QWidget *AWindow, const QString &AWhere)
    {
        QPointer<QWidget> window(AWindow);
        auto open = [&] { return window && (window->isVisible() || Main->ChildWindows().contains(window.data())); };
        for (const shownkeys::TShownKey &k : shownkeys::ShownKeys(AWindow)) {
            const QString caption = QString(k.Caption).remove(QLatin1Char('&'));
            if (!caption.startsWith(QStringLiteral("終了")) && !caption.startsWith(QStringLiteral("閉じる")))
                continue;
            if (Main->ChildWindows().contains(AWindow))
                Main->ShowChildWindow(AWindow);
            else
                QApplication::setActiveWindow(AWindow->window());
            const int key = k.Holder && k.Holder->isEnabled() ? UsableKey(AWindow, k.Holder) : 0;
            if (!key)
                return;
            shownkeys::PressAlt(AWindow, key);
            ++FKeys;
            ++FShownKeys;
            if (!WaitFor([&] { return !open(); }, 10000) && window)
                Fault(window, AWhere,
                      QStringLiteral("%1 of 「%2」 does not close it (the focus is on %3)")
                          .arg(shownkeys::KeyName(key), k.Caption, QString::fromStdString(shownkeys::FocusName())));
            return;
        }
    }

    // The controls of a window a click and the keys go to: text boxes, lists and grids, the SQL
    // editors, spin and combo boxes first, then check boxes and buttons (which may run a command
    // or close the window). Tool bars of a window whose commands were walked are left out.
    static QList<QWidget *> Controls(QWidget *AWindow, bool AWithToolBars)
    {
        QList<QWidget *> inputs, buttons;
        for (QWidget *c : AWindow->findChildren<QWidget *>()) {
            if (!c->isVisible() || !c->isEnabled() || c->window() != AWindow->window())
                continue;
            if (!AWithToolBars && qobject_cast<QToolBar *>(c->parentWidget()))
                continue;
            QWidget *p = c->parentWidget();
            // The text box inside a combo or spin box goes with its box.
            if (qobject_cast<QLineEdit *>(c) && (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p)))
                continue;
            if (qobject_cast<QHeaderView *>(c) || qobject_cast<QTabBar *>(c))
                continue;
            if (qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractItemView *>(c) || qobject_cast<QComboBox *>(c)
                || qobject_cast<QAbstractSpinBox *>(c) || qobject_cast<QsciScintillaBase *>(c) || qobject_cast<QTextEdit *>(c)
                || qobject_cast<QPlainTextEdit *>(c) || qobject_cast<QSlider *>(c))
                inputs << c;
            else if (qobject_cast<QAbstractButton *>(c))
                buttons << c;
        }
        return inputs + buttons;
    }

    // A step of the round: a click or a key with the window's questions answered キャンセル, and
    // any window it opens besides closed again.
    void Step(QWidget *AWindow, const std::function<void()> &AStep)
    {
        keysweep::WithModalsAnswered(
            [&] {
                if (AWindow && AWindow->isVisible()) {
                    QApplication::setActiveWindow(AWindow->window());
                    if (Main->ChildWindows().contains(AWindow) && ActiveWindow() != AWindow)
                        Main->ShowChildWindow(AWindow);
                }
                AStep();
                Flush();
            },
            {}, Closer());
    }

    // The round of keys and clicks in a window: every page of its tabs in turn; on each page a
    // click into each control and the keys that stay inside it, then Tab, Enter and Esc on the
    // controls that still show.
    void Sweep(QWidget *AWindow, const QString &ARoute, bool AWithToolBars, int AReached)
    {
        QPointer<QWidget> window(AWindow);
        const QList<QWidget *> before = Windows();
        QSet<QWidget *> done;
        QList<QPointer<QWidget>> inputs;
        auto page = [&] {
            Inspect(window, ARoute, false);
            PressFieldKeys(window, ARoute);
            if (!window || !window->isVisible())
                return;
            // A click may rebuild a part of the window: the controls are held by guards.
            QList<QPointer<QWidget>> controls;
            for (QWidget *c : Controls(window, AWithToolBars))
                controls << c;
            for (const QPointer<QWidget> &control : controls) {
                if (!control || done.contains(control.data()))
                    continue;
                done.insert(control.data());
                QWidget *c = control.data();
                const bool button = qobject_cast<QAbstractButton *>(c) != nullptr;
                // A button that shows a key is pressed by it.
                Step(window, [&] {
                    auto *b = qobject_cast<QAbstractButton *>(control.data());
                    const bool pressed = b && window && b->isVisible() && PressedByItsKey(window, b, ARoute);
                    if (!pressed && control && control->isVisible())
                        keysweep::Click(control);
                });
                ++FClicks;
                ++FReached[AReached].Clicks;
                if (!window || !window->isVisible())
                    return;
                if (button)
                    continue;
                ++FReached[AReached].Inputs;
                inputs << control;
                for (const keysweep::TStroke &s : keysweep::Strokes()) {
                    if (s.Key == Qt::Key_Tab || s.Key == Qt::Key_Return || s.Key == Qt::Key_Escape)
                        continue;
                    if (!control || !control->isVisible() || !window || !window->isVisible())
                        break;
                    Step(window, [&] { keysweep::Press(window, control, s); });
                    ++FKeys;
                    ++FReached[AReached].Keys;
                }
                CloseAllBut(before, ARoute + QStringLiteral(" (a key or click in it)"));
            }
        };
        QList<QPointer<QTabWidget>> tabs;
        for (QTabWidget *t : window->findChildren<QTabWidget *>())
            tabs << t;
        page();
        for (const QPointer<QTabWidget> &tab : tabs) {
            for (int i = 0; tab && i < tab->count(); ++i) {
                if (!window || !window->isVisible())
                    return;
                if (!tab->isVisible() || !tab->isTabEnabled(i) || tab->currentIndex() == i)
                    continue;
                // A tab that shows a key is chosen by it.
                Step(window, [&] {
                    if (!tab || !tab->isVisible())
                        return;
                    if (const int key = UsableKey(window, tab->tabBar(), i)) {
                        shownkeys::PressAlt(window, key);
                        ++FKeys;
                        ++FShownKeys;
                        if (tab && tab->currentIndex() != i)
                            Fault(window, ARoute,
                                  QStringLiteral("%1 does not choose the tab 「%2」").arg(shownkeys::KeyName(key), tab->tabText(i)));
                    }
                    if (tab && tab->isVisible() && tab->currentIndex() != i)
                        QTest::mouseClick(tab->tabBar(), Qt::LeftButton, Qt::NoModifier, tab->tabBar()->tabRect(i).center());
                });
                page();
            }
        }
        for (const keysweep::TStroke &s : keysweep::Strokes()) {
            if (s.Key != Qt::Key_Tab && s.Key != Qt::Key_Return && s.Key != Qt::Key_Escape)
                continue;
            for (const QPointer<QWidget> &control : inputs) {
                if (!window || !window->isVisible())
                    return;
                if (control && control->isVisible()) {
                    Step(window, [&] { keysweep::Press(window, control, s); });
                    ++FKeys;
                    ++FReached[AReached].Keys;
                }
            }
            CloseAllBut(before + QList<QWidget *>{window.data()}, ARoute + QStringLiteral(" (a key in it)"));
        }
    }

    // The commands of a menu, its submenus included, each run once (per window class) as a
    // click on the item runs it: the enabling rules run as the menu opens.
    void WalkMenu(QMenu *AMenu, const QString &AOwner, int ALevel, QMenu *ARoot = nullptr)
    {
        if (!AMenu)
            return;
        QPointer<QMenu> root(ARoot ? ARoot : AMenu);
        QPointer<QMenu> menu(AMenu);
        auto opens = [&] {
            // What the user has chosen in the window first, then the menu opens as it does
            // from the menu bar: its enabling rules run.
            if (const auto prepare = FPrepare.value(AOwner))
                prepare();
            if (root)
                Q_EMIT root->aboutToShow();
            if (menu && menu != root)
                Q_EMIT menu->aboutToShow();
        };
        opens();
        QList<QPointer<QAction>> actions;
        for (QAction *a : AMenu->actions())
            actions << a;
        CheckMenu(AMenu->actions(), AOwner, AOwner + QStringLiteral(" 「") + AMenu->title().remove(QLatin1Char('&'))
                                                + QStringLiteral("」"));
        for (const QPointer<QAction> &a : actions) {
            if (!a || !menu || a->isSeparator())
                continue;
            opens();
            if (!a || !a->isVisible())
                continue;
            if (QMenu *sub = a->menu()) {
                WalkMenu(sub, AOwner, ALevel, root);
                continue;
            }
            Visit(a, AOwner, ALevel);
        }
    }

    // The key the title of a window's own menu in the menu bar shows (TABLE(&O)), pressed in the
    // window: it opens that menu. No caption of the window shows the key too, which would take
    // it (docs/controls.md, "Keys the buttons show").
    void PressMenuKey(QWidget *AWindow, QAction *ATitle)
    {
        const int key = MnemonicKey(ATitle->text());
        const QString owner = QString::fromLatin1(AWindow->metaObject()->className());
        const QString where = owner + QStringLiteral(" (the menu bar)");
        if (!key)
            return;
        for (const shownkeys::TShownKey &k : shownkeys::ShownKeys(AWindow))
            if (k.Key == key) {
                if (DesignedSharedKey({ATitle->text(), k.Caption}))
                    return;
                Fault(owner, where,
                      QStringLiteral("%1 of its menu 「%2」 is shown by 「%3」 too")
                          .arg(shownkeys::KeyName(key), ATitle->text(), k.Caption));
                return;
            }
        QPointer<QMenu> menu(ATitle->menu());
        bool opened = false;
        Main->ShowChildWindow(AWindow);
        QApplication::setActiveWindow(Main);
        {
            QObject guard;
            QObject::connect(menu, &QMenu::aboutToShow, &guard, [&] { opened = true; });
            shownkeys::PressAlt(AWindow, key);
            ++FKeys;
            ++FShownKeys;
            WaitFor([&] { return opened || !menu; }, 20000);
        }
        if (!opened && menu)
            Fault(owner, where,
                  QStringLiteral("%1 does not open its menu 「%2」 (the focus is on %3)")
                      .arg(shownkeys::KeyName(key), ATitle->text(), QString::fromStdString(shownkeys::FocusName())));
        // Esc closes the menu, and Esc again leaves the menu bar: the focus is back in the
        // window.
        for (int i = 0; i < 2 && QApplication::activePopupWidget(); ++i)
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        if (auto *bar = qobject_cast<QMenuBar *>(QApplication::focusWidget()))
            QTest::keyClick(bar, Qt::Key_Escape);
        Flush();
        ActivatedAsByTheWindowManager(AWindow);
        if (!WaitFor([&] { return shownkeys::FocusInside(AWindow); }, 20000))
            Fault(owner, where,
                  QStringLiteral("after Esc in its menu 「%1」 no control of the window has the focus (it is on %2)")
                      .arg(ATitle->text(), QString::fromStdString(shownkeys::FocusName())));
    }

    // The items of a menu (or the titles of the menu bar): each key shown once, no English word.
    void CheckMenu(const QList<QAction *> &AActions, const QString &AOwner, const QString &AWhere)
    {
        QHash<int, QStringList> keys;
        for (const QAction *a : AActions) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (const int key = MnemonicKey(a->text()))
                keys[key] << a->text();
            for (const QString &w : shownkeys::LatinWords(a->text()))
                if (!AllowedLatin(w) && !FCatalogWords.contains(w))
                    Fault(AOwner, AWhere, QStringLiteral("「%1」 shows the English word %2").arg(a->text(), w));
        }
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            if (it.value().size() > 1 && !DesignedSharedKey(it.value()))
                Fault(AOwner, AWhere,
                      QStringLiteral("%1 is shown by 「%2」").arg(shownkeys::KeyName(it.key()), it.value().join(QStringLiteral("」, 「"))));
    }

    // A command run by the key it shows, as the user presses it: Alt and the key its tool
    // bar's button shows in the window in front, else the key its menu item shows, where the
    // focus is. True when the key ran it. Left to their controls: the editing keys (a text box or a
    // grid copies and pastes by itself) and the keys of a command for one control (Enter in
    // the object list), which the menu shows but which act in that control alone.
    bool RunByItsKey(QAction *AAction, const QString &AOwner, const QString &AWhere)
    {
        // A command of a tool bar whose button shows a key (作成(&C)) in the window in front:
        // Alt and that key, which press the button.
        for (QObject *o : AAction->associatedObjects()) {
            auto *bar = qobject_cast<QToolBar *>(o);
            QWidget *button = bar ? bar->widgetForAction(AAction) : nullptr;
            const int alt = button && button->isVisible() && FFront && KeyScope(button) == KeyScope(FFront)
                                ? UsableKey(FFront, button)
                                : 0;
            if (!alt)
                continue;
            ++FShownKeys;
            return RanByKey(AAction, [&] { shownkeys::PressAlt(FFront, alt); }, shownkeys::KeyName(alt), AOwner, AWhere);
        }
        const QKeySequence key = AAction->shortcut();
        if (key.isEmpty() || AAction->shortcutContext() == Qt::WidgetShortcut || AAction->menu())
            return false;
        for (const QKeySequence::StandardKey k :
             {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
              QKeySequence::SelectAll, QKeySequence::Delete})
            if (QKeySequence::keyBindings(k).contains(key))
                return false;
        QWidget *target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (!target)
            return false;
        ++FCommandKeys;
        return RanByKey(AAction, [&] { QTest::keySequence(target, key); }, key.toString(), AOwner, AWhere);
    }

    // APress, a key for AAction: true when it ran the command (a button's key presses it as a
    // click does, which Qt lets show for a moment first).
    bool RanByKey(QAction *AAction, const std::function<void()> &APress, const QString &AKeyName, const QString &AOwner,
                  const QString &AWhere)
    {
        QPointer<QAction> action(AAction);
        bool ran = false;
        QObject guard;
        QObject::connect(AAction, &QAction::triggered, &guard, [&] { ran = true; });
        APress();
        ++FKeys;
        WaitFor([&] { return ran || !action; }, 10000);
        if (!ran && action)
            Fault(AOwner, AWhere,
                  QStringLiteral("%1 does not run it (the focus is on %2)")
                      .arg(AKeyName, QString::fromStdString(shownkeys::FocusName())));
        return ran || !action;
    }

    // Runs a command once: a dialog it opens is worked in while it waits and closed; a window
    // it opens is worked in (and its own commands walked) and closed.
    void Visit(QAction *AAction, const QString &AOwner, int ALevel)
    {
        const QString name = AAction->objectName().isEmpty() ? AAction->text() : AAction->objectName();
        if (name.isEmpty())
            return; // a widget standing in a tool bar, no command
        const QString key = AOwner + QLatin1Char('/') + name;
        if (FWalked.contains(key) || LeftAlone(AAction) || !AAction->isEnabled())
            return;
        FWalked.insert(key);
        const QString route = key + QStringLiteral(" 「") + AAction->text().remove(QLatin1Char('&')) + QStringLiteral("」");
        const QList<QWidget *> before = Windows();
        QPointer<QAction> action(AAction);
        keysweep::WithModalsAnswered(
            [&] {
                // A command whose key its menu shows runs by that key.
                if (action && !RunByItsKey(action, AOwner, route) && action)
                    action->trigger();
                Flush();
            },
            [&](QWidget *AModal) {
                FOpened << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(AModal->metaObject()->className()), route);
                if (!QtOwnDialog(AModal)) {
                    const int reached = Reach(key, AModal, route);
                    Sweep(AModal, route, true, reached);
                }
            },
            Closer());
        for (QWidget *w : Windows()) {
            if (before.contains(w))
                continue;
            QPointer<QWidget> window(w);
            FOpened << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(w->metaObject()->className()), route);
            const int reached = Reach(key, w, route);
            if (ALevel < kLevels)
                WalkWindow(w, ALevel + 1);
            if (window && window->isVisible())
                Sweep(window, route, ALevel >= kLevels, reached);
        }
        CloseAllBut(before, route);
        // The window whose command it was, still in front, keeps a control focused: its
        // shown keys work on. A dialog the command opened has closed: the window manager
        // gives the main window back its activation.
        if (FFront)
            ActivatedAsByTheWindowManager(FFront);
        // Only for a command the user reaches there: not one of a tool bar on a page that is
        // not shown (the walk runs those too).
        const QList<QObject *> on = action ? action->associatedObjects() : QList<QObject *>();
        const bool reachable = std::any_of(on.cbegin(), on.cend(), [](QObject *o) {
            auto *w = qobject_cast<QWidget *>(o);
            return !w || !qobject_cast<QToolBar *>(w) || w->isVisible();
        });
        if (FFront && reachable && AOwner == QString::fromLatin1(FFront->metaObject()->className()) && FFront->isVisible()
            && Main->mdiMain->activeSubWindow() && Main->mdiMain->activeSubWindow()->widget() == FFront
            && !WaitFor([&] { return FFront && shownkeys::FocusInside(FFront); }, 20000) && FFront)
            Fault(FFront, route,
                  QStringLiteral("after the command no control of the window has the focus (it is on %1)")
                      .arg(QString::fromStdString(shownkeys::FocusName())));
    }

    // The commands of a child window: the menu it puts into the main window's menu bar while it
    // is in front, and its tool bars.
    void WalkWindow(QWidget *AWindow, int ALevel)
    {
        QPointer<QWidget> window(AWindow);
        const QString owner = QString::fromLatin1(AWindow->metaObject()->className());
        const QPointer<QWidget> front = std::exchange(FFront, window);
        const auto restore = qScopeGuard([&] { FFront = front; });
        if (Main->ChildWindows().contains(AWindow)) {
            Main->ShowChildWindow(AWindow);
            Flush();
            CheckMenu(Main->menuBar()->actions(), owner, owner + QStringLiteral(" (the menu bar)"));
            // The window's own menu among the main window's: a menu that belongs to the window.
            for (QAction *top : Main->menuBar()->actions()) {
                QMenu *menu = top->menu();
                QObject *o = menu;
                while (o && o != AWindow)
                    o = o->parent();
                if (menu && o == AWindow) {
                    PressMenuKey(AWindow, top);
                    WalkMenu(menu, owner, ALevel);
                }
            }
        }
        if (!window)
            return;
        for (QToolBar *bar : window->findChildren<QToolBar *>()) {
            if (!bar->isVisible())
                continue;
            QList<QPointer<QAction>> actions;
            for (QAction *a : bar->actions())
                actions << a;
            for (const QPointer<QAction> &a : actions) {
                if (!window || !window->isVisible())
                    return;
                if (Main->ChildWindows().contains(window.data()))
                    Main->ShowChildWindow(window);
                if (const auto prepare = FPrepare.value(owner))
                    prepare();
                if (a && !a->isSeparator() && a->isVisible())
                    Visit(a, owner, ALevel);
            }
        }
    }

    // One menu of the main window's menu bar walked, then every window closed.
    void WalkMainMenu(const QString &ATitle)
    {
        QMenu *menu = MenuBarMenu(ATitle);
        ASSERT_NE(menu, nullptr) << ATitle.toStdString();
        const QList<QWidget *> before = Windows();
        WalkMenu(menu, QStringLiteral("TfrmMain"), 1);
        EXPECT_TRUE(Main->isVisible());
        CloseAllBut(before, ATitle);
    }
    // The connection window and whatever else is open close.
    void CloseEverything()
    {
        CloseAllBut({}, QStringLiteral("the end"));
        EXPECT_TRUE(Main->ChildWindows().isEmpty());
    }
    // The connection window with an object of that kind chosen in its list: the one of that
    // name, or the first.
    void ChooseObject(int AKind, const QString &AName)
    {
        if (!Main->ChildWindows().contains(Conn))
            return;
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        auto *node = dynamic_cast<TkdTreeNode *>(Conn->trvObject->currentItem());
        const QList<int> chosen = Conn->lstObject->SelectedRows();
        if (node && node->Data().toInt() == AKind && chosen.size() == 1
            && Conn->lstObject->Model()->Row(chosen.first()).Caption.startsWith(AName))
            return;
        // The list may show something else under the same node (the hits of a full-text
        // search): another node first fills it afresh.
        if (!node || node->Data().toInt() != AKind || !ClickRow(AName)) {
            ASSERT_TRUE(ClickTreeNode(AKind == ObjectTypeCode::View ? ObjectTypeCode::Table : ObjectTypeCode::View));
            ASSERT_TRUE(ClickTreeNode(AKind)) << AKind;
            ASSERT_TRUE(ClickRow(AName)) << AKind << " " << AName.toStdString();
        }
    }
    // The row whose caption begins with AName (the first row for none).
    bool ClickRow(const QString &AName)
    {
        TObjectListModel *m = Conn->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->Row(r).Caption.startsWith(AName))
                return ClickListRow(m->Row(r).Caption);
        return false;
    }
    // The connection window's own commands (its menu, its tool bars) on an object of that
    // kind, then a round of keys and clicks in the window itself. The windows it must reach:
    // those of the commands every kind has, and AOwn of the kind's own.
    void WalkConnectionWindowOn(int AKind, const QString &AName, QList<std::pair<const char *, const char *>> AOwn)
    {
        FPrepare.insert(QStringLiteral("TfrmObject"), [this, AKind, AName] { ChooseObject(AKind, AName); });
        ChooseObject(AKind, AName);
        FOpened << QStringLiteral("TfrmObject (the logon)");
        const int reached = Reach(QStringLiteral("the logon"), Conn, QStringLiteral("TfrmObject"));
        WalkWindow(Conn, 1);
        Sweep(Conn, QStringLiteral("TfrmObject"), false, reached);
        EXPECT_TRUE(Main->isVisible());
        CloseEverything();
        AOwn += {{"the logon", "TfrmObject"},
                 {"TfrmObject/actScript", "TfrmScriptOption"},
                 {"TfrmObject/actPrint", "TfrmPrint"},
                 {"TfrmObject/actPrint", "TfrmPreview"},
                 {"TfrmObject/actExport", "TfrmExp"},
                 {"TfrmObject/actLoad", "TfrmLoader"},
                 {"TfrmObject/actViewField", "TfrmField"},
                 {"TfrmObject/actGrant", "TfrmGrant"},
                 {"TfrmObject/actMatrix", "TfrmMatrix"},
                 {"TfrmObject/actAnalyze", "TfrmAnalyze"},
                 {"TfrmObject/actGrep", "TfrmGrep"}};
        ExpectReached(AOwn);
    }

    static constexpr int kLevels = 2; // windows of the main menus, and the windows of their commands
    testsupport::TOptionsGuard FOptions;
    QTemporaryDir FWork;
    QString FOldDir;
    TUrlCatcher FUrls;
    QSet<QString> FWalked;
    // What is chosen in a window (by its class) before each of its commands runs.
    QHash<QString, std::function<void()>> FPrepare;
    QStringList FOpened;
    QList<TReached> FReached;
    QSet<QString> FCatalogWords;
    QSet<QString> FFaults; // faults reported, by window class
    int FClicks = 0;
    int FKeys = 0;
    int FShownKeys = 0;    // shown keys pressed (buttons, labels, group boxes, tabs)
    int FCommandKeys = 0;  // commands run by the key their menu shows
    QPointer<QWidget> FFront; // the child window whose commands are walked
};

} // namespace

TEST_F(EveryWindowTest, FileMenu)
{
    WalkMainMenu(QStringLiteral("ファイル(&F)"));
    CloseEverything();
    ExpectReached({{"TfrmMain/actDBLogon", "TfrmLogon"}});
}

TEST_F(EveryWindowTest, EditMenuInTheSqlWindow)
{
    ASSERT_TRUE(Command(QStringLiteral("actViewSQL")));
    QWidget *sql = ActiveWindow();
    ASSERT_NE(sql, nullptr);
    if (auto *memo = sql->findChild<TkdMemo *>(QStringLiteral("txtSQL"))) {
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("select * from orders"));
    }
    WalkMainMenu(QStringLiteral("編集(&E)"));
    CloseEverything();
    ExpectReached({{"TfrmMain/actEditFind", "QDialog"}, {"TfrmMain/actEditReplace", "QDialog"}});
}

TEST_F(EveryWindowTest, ViewMenu)
{
    WalkMainMenu(QStringLiteral("表示(&V)"));
    CloseEverything();
    ExpectReached({{"TfrmMain/actViewSQL", "TfrmSQL"},
                   {"TfrmSQL/actLog", "TfrmSQLLog"},
                   {"TfrmMain/actViewScript", "TfrmExecScript"},
                   {"TfrmMain/actViewField", "TfrmField"},
                   {"TfrmMain/actViewTemplate", "TfrmTemplate"}});
}

TEST_F(EveryWindowTest, TheConnectionWindowOnATable)
{
    WalkConnectionWindowOn(ObjectTypeCode::Table, QStringLiteral("orders"),
                           {{"TfrmObject/actNew", "TfrmTable"},
                            {"TfrmObject/actOpenDefine", "TfrmTable"},
                            {"TfrmTable/actDataGenerate", "TfrmDataGenerate"},
                            {"TfrmTable/actPrint", "TfrmPrint"},
                            {"TfrmTable/actPrint", "TfrmPreview"},
                            {"TfrmObject/actOpenData", "TfrmTable"},
                            {"TfrmTable/btnField", "TfrmFieldList"},
                            {"TfrmObject/actOpenSource", "TfrmTable"},
                            {"TfrmObject/actCross", "TfrmTable"}});
}

TEST_F(EveryWindowTest, TheConnectionWindowOnAView)
{
    WalkConnectionWindowOn(ObjectTypeCode::View, QString(),
                           {{"TfrmObject/actNew", "TfrmView"},
                            {"TfrmObject/actOpenDefine", "TfrmView"},
                            {"TfrmView/actDataGenerate", "TfrmDataGenerate"},
                            {"TfrmView/actPrint", "TfrmPrint"},
                            {"TfrmView/actPrint", "TfrmPreview"},
                            {"TfrmObject/actOpenData", "TfrmView"},
                            {"TfrmView/btnField", "TfrmFieldList"},
                            {"TfrmObject/actOpenSource", "TfrmView"},
                            {"TfrmObject/actCross", "TfrmView"}});
}

TEST_F(EveryWindowTest, TheConnectionWindowOnAFunction)
{
    WalkConnectionWindowOn(ObjectTypeCode::Function, QStringLiteral("price_with_tax"),
                           {{"TfrmObject/actNew", "TfrmSource"},
                            {"TfrmObject/actOpenDefine", "TfrmSource"},
                            {"TfrmSource/actPrint", "TfrmPrint"},
                            {"TfrmSource/actPrint", "TfrmPreview"},
                            {"TfrmSource/actExec", "TfrmExecProc"},
                            {"TfrmObject/actOpenData", "TfrmSource"},
                            {"TfrmObject/actOpenSource", "TfrmSource"},
                            {"TfrmObject/actCross", "TfrmSource"},
                            {"TfrmObject/actComment", "TfrmComment"},
                            {"TfrmObject/actExec", "TfrmExecProc"}});
}

TEST_F(EveryWindowTest, TheConnectionWindowOnAnIndex)
{
    WalkConnectionWindowOn(ObjectTypeCode::Index, QString(),
                           {{"TfrmObject/actNew", "TfrmIndex"},
                            {"TfrmObject/actOpenDefine", "TfrmIndex"},
                            {"TfrmIndex/actPrint", "TfrmPrint"},
                            {"TfrmIndex/actPrint", "TfrmPreview"},
                            {"TfrmObject/actOpenData", "TfrmIndex"},
                            {"TfrmObject/actOpenSource", "TfrmIndex"}});
}

TEST_F(EveryWindowTest, TheConnectionWindowOnATrigger)
{
    WalkConnectionWindowOn(ObjectTypeCode::Trigger, QString(),
                           {{"TfrmObject/actNew", "TfrmTrigger"},
                            {"TfrmObject/actOpenDefine", "TfrmTrigger"},
                            {"TfrmObject/actOpenData", "TfrmTrigger"},
                            {"TfrmObject/actOpenSource", "TfrmTrigger"},
                            {"TfrmObject/actCross", "TfrmTrigger"}});
}

TEST_F(EveryWindowTest, TheConnectionWindowOnASequence)
{
    WalkConnectionWindowOn(ObjectTypeCode::Sequence, QString(),
                           {{"TfrmObject/actNew", "TfrmSeq"},
                            {"TfrmSeq/actCompile", "TfrmDDLExec"},
                            {"TfrmObject/actOpenData", "TfrmSeq"},
                            {"TfrmObject/actOpenSource", "TfrmSeq"},
                            {"TfrmObject/actCross", "TfrmSeq"}});
}

// The main window's tool bars: the commands of its menus again (each run once) and the new
// objects of every kind.
TEST_F(EveryWindowTest, ToolBarsOfTheMainWindow)
{
    const QList<QWidget *> before = Windows();
    for (QToolBar *bar : Main->findChildren<QToolBar *>()) {
        if (!bar->isVisible() || bar->window() != Main)
            continue;
        QList<QPointer<QAction>> actions;
        for (QAction *a : bar->actions())
            actions << a;
        for (const QPointer<QAction> &a : actions) {
            QApplication::setActiveWindow(Main);
            Main->UpdateEditActions();
            if (a && !a->isSeparator() && a->isVisible() && bar->widgetForAction(a))
                Visit(a, QStringLiteral("TfrmMain"), 1);
        }
    }
    EXPECT_TRUE(Main->isVisible());
    CloseAllBut(before, QStringLiteral("the tool bars"));
    CloseEverything();
    ExpectReached({{"TfrmMain/actDBLogon", "TfrmLogon"},
                   {"TfrmMain/actViewSQL", "TfrmSQL"},
                   {"TfrmMain/actViewScript", "TfrmExecScript"},
                   {"TfrmMain/actViewField", "TfrmField"},
                   {"TfrmMain/actAdminUser", "TfrmUserList"},
                   {"TfrmMain/actAdminStorage", "TfrmStorage"},
                   {"TfrmMain/actAdminSession", "TfrmSession"},
                   {"TfrmMain/actAdminLock", "TfrmLock"},
                   {"TfrmMain/actAdminDatabase", "TfrmDB"},
                   {"TfrmMain/actAdminPerform", "TfrmPerform"},
                   {"TfrmMain/btnNewTable", "TfrmTable"},
                   {"TfrmMain/btnNewIndex", "TfrmIndex"},
                   {"TfrmMain/btnNewView", "TfrmView"},
                   {"TfrmMain/btnNewFunc", "TfrmSource"},
                   {"TfrmMain/btnNewType", "TfrmSource"},
                   {"TfrmMain/btnNewTrigger", "TfrmTrigger"},
                   {"TfrmMain/btnNewSeq", "TfrmSeq"},
                   {"TfrmMain/btnNewConst", "TfrmConst"},
                   {"TfrmMain/btnNewRule", "TfrmRule"},
                   {"TfrmMain/actViewComp", "TfrmComp"},
                   {"TfrmMain/actToolIndexAdviser", "TfrmIndexAdviser"},
                   {"TfrmMain/actViewSQLCatch", "TfrmSQLCatch"},
                   {"TfrmMain/actViewSQLCRUD", "TfrmSQLCRUD"}});
}

TEST_F(EveryWindowTest, AdministrationMenu)
{
    WalkMainMenu(QStringLiteral("管理(&A)"));
    CloseEverything();
    ExpectReached({{"TfrmMain/actAdminUser", "TfrmUserList"},
                   {"TfrmUserList/actNew", "TfrmUser"},
                   {"TfrmMain/actAdminStorage", "TfrmStorage"},
                   {"TfrmStorage/actNew", "TfrmTBS"},
                   {"TfrmMain/actAdminSession", "TfrmSession"},
                   {"TfrmMain/actAdminLock", "TfrmLock"},
                   {"TfrmMain/actAdminDatabase", "TfrmDB"},
                   {"TfrmMain/actAdminPerform", "TfrmPerform"},
                   {"TfrmPerform/actDelete", "TfrmStatList"},
                   {"TfrmMain/actAdminExport", "TfrmExp"},
                   {"TfrmMain/actAdminImport", "TfrmImp"},
                   {"TfrmMain/actAdminLoad", "TfrmLoader"}});
}

TEST_F(EveryWindowTest, ToolMenu)
{
    WalkMainMenu(QStringLiteral("ツール(&T)"));
    CloseEverything();
    ExpectReached({{"TfrmMain/actToolCommandSetup", "TfrmUserCommand"},
                   {"TfrmMain/actToolReportSetup", "TfrmXLSSetup"},
                   {"TfrmMain/actViewComp", "TfrmComp"},
                   {"TfrmMain/actToolIndexAdviser", "TfrmIndexAdviser"},
                   {"TfrmIndexAdviser/actLog", "TfrmSQLLog"},
                   {"TfrmMain/actViewSQLCatch", "TfrmSQLCatch"},
                   {"TfrmMain/actViewSQLCRUD", "TfrmSQLCRUD"},
                   {"TfrmMain/actToolOption", "TfrmOption"},
                   {"TfrmMain/actToolEditorOption", "TfrmEditorOption"},
                   {"TfrmMain/actToolScriptOption", "TfrmScriptOption"}});
}

TEST_F(EveryWindowTest, WindowAndHelpMenus)
{
    WalkMainMenu(QStringLiteral("ウィンドウ(&W)"));
    WalkMainMenu(QStringLiteral("ヘルプ(&H)"));
    CloseEverything();
    ExpectReached({{"TfrmMain/actHelp", "TfrmHelp"}, {"TfrmMain/actHelpSupport", "TfrmSupport"}});
}

#include "every_window_route_test.moc"
