#pragma once
// Tool windows bound to a connection (server information, tablespace, session and lock
// lists, the user list, and the analysis and transfer tools): the scaffold `TkdToolWindow`
// and the helpers it shares with other windows that show a connection box.
//
// A tool window is a TkdForm with a tool bar `tolCmd` and, beside it, the panel `pnlName`
// holding the connection box `cmbDBName` (a copy of the main window's connection selector).
// The scaffold owns what every such window does alike:
// - opening through Open<T>(Owner): the caption is the window's prefix + the connection
//   identity; an open window of the same class and caption comes to the front instead
//   (unless the window allows several per connection); an error while the window is built
//   or first loaded reaches the caller's guard (shown once) and leaves no window;
// - the box: a change makes the chosen connection window OwnerForm, sets the caption and the
//   task caption and reloads; DBChange copies the selector again, keeps the chosen text and
//   closes the window when its connection is gone (nothing is reloaded);
// - Reload: under the wait cursor, caption and task caption first, then the window's
//   ReloadData; errors go to the caller's guard (the refresh command, F5, the box);
// - Width and Height under "GUI\" + the window's key, read when built and written when it
//   closes, both only while the window is in the normal state;
// - the tool bar's buttons at least 78 pixels wide from the first show;
// - the window's own menu merged into the main menu while the window is active.
#include "controls/kdstdctl.h"
#include "core/kdforms.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolBar;
class QVBoxLayout;
class QWidget;

// A combo box that runs OnDropDown (under the guard) before its list drops down, so the list
// can be read afresh.
class TDropDownComboBox : public TkdComboBox
{
public:
    using TkdComboBox::TkdComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// The top of a child window: the root layout (no margins, no spacing) and in its first row
// the tool bar `tolCmd` (captions beside images) with the panel `pnlName` beside it, whose
// row (margins 4, 0, 4, 0) the caller fills. The panel stays visible however narrow the
// window is (a tool bar would hide it in its overflow menu).
struct TTopRow {
    QVBoxLayout *Root = nullptr;
    QToolBar *Bar = nullptr;
    QWidget *Panel = nullptr;
    QHBoxLayout *PanelRow = nullptr;
};
TTopRow BuildTopRow(QWidget *Window);

// The search row of a list window: the panel `pnlFind` (26 pixels high) holding a one-button
// tool bar for `Find` (its image only) and the search box `txtFind` stretching beside it,
// letters typed into it turned into lower case (normal case under the option UseLowerName,
// as in every TkdForm). Controls after the box go into `Row`.
struct TFindRow {
    QWidget *Panel = nullptr;
    QHBoxLayout *Row = nullptr;
    TkdStrEdit *Edit = nullptr;
};
TFindRow BuildFindRow(QWidget *Parent, QAction *Find);

// The text of a connection in a connection box: FormatRecParam of its connection in `Mode`
// (0: the connection identity; 1: the identity + ":" + the current schema).
QString ConnectionBoxText(TkdConnForm *Form, int Mode = 0);

// Replaces the list of a drop-down box with Items, keeping the text in it; the item equal to
// that text (exactly) becomes the current one, none when no item is. The box's signals are
// held meanwhile, so refilling the list counts as no edit. The list that drops down is as wide
// as its longest item (up to the screen's width), however narrow the box. Every list read
// afresh when it drops down is filled through here.
void ReplaceDropDownItems(QComboBox *Box, const QStringList &Items);

// A box whose list holds catalog names (schemas, owners, tablespaces) read as its window opens:
// its width is that of `Chars` characters (or the minimum width set on it), never that of its
// longest item. Sized by its items, the box made every window that opened after another
// session had added a long name need more room, and the window grew past the size the user
// gave it. The list that drops down stays as wide as its longest item (ReplaceDropDownItems).
void KeepWidthOffItems(QComboBox *Box, int Chars = 16);

// Fills a connection box with the main window's open connections (or `Own` alone without a
// main window), keeps them in `Connections` in the box's order (each item also carries its
// connection window as item data, a void pointer), and selects the item whose text is
// `Select` (none when absent): the item of `Own`, the connection window the box's window works
// on, when its text is `Select` (two logons may show one text), else the first of that text. The item texts are ConnectionBoxText in `Mode`.
// Emits no change signal.
void FillConnectionBox(QComboBox *Box, QList<TkdConnForm *> &Connections, TkdConnForm *Own,
                       const QString &Select, int Mode = 0);

// The size of a window under "\Software\Tarnwell\ZUMAQ\GUI\" + key (values "Width" and
// "Height"): read with the current size as default, written only while the window (its frame,
// inside the main window) is neither maximised nor minimised.
void LoadToolWindowSize(QWidget *Window, const QString &Key);
void SaveToolWindowSize(QWidget *Window, const QString &Key);

// What distinguishes one tool window class from another for the scaffold.
struct TToolWindowSpec {
    QString ObjectName;   // the form's object name ("frmDB")
    QString Prefix;       // the caption before the connection identity ("サーバ情報 - ")
    QString LayoutKey;    // the size's key under "GUI\" ("DB")
    QSize Size;           // the size before a stored one is read
    int TaskIcon = -1;    // image of the window and its task button
    int BoxMode = 0;      // FormatRecParam mode of the box's texts (1 adds the schema)
    bool Several = false; // several windows of the class per connection (none is raised)
};

class TkdToolWindow : public TkdForm
{
    Q_OBJECT
public:
    // Opens a T (a TkdToolWindow with `static TToolWindowSpec Spec()` and a constructor
    // (TkdConnForm *Owner, Args...)) for `Owner`'s connection and returns it; or brings the
    // open T of that caption to the front and returns that one. Nothing without an owner.
    // Errors while the window is built or first loaded pass to the caller; no window stays.
    template <class T, class... A>
    static T *Open(TkdConnForm *Owner, A &&...Args)
    {
        return static_cast<T *>(OpenWindow(&T::staticMetaObject, T::Spec(), Owner,
                                           [&]() -> TkdToolWindow * { return new T(Owner, std::forward<A>(Args)...); }));
    }
    // The caption of a window of `Spec` on `Owner`'s connection.
    static QString CaptionOf(const TToolWindowSpec &Spec, TkdConnForm *Owner);

    ~TkdToolWindow() override;

    const TToolWindowSpec &ToolSpec() const { return FSpec; }
    // The connection windows of the box's items, in the box's order.
    const QList<TkdConnForm *> &BoxConnections() const { return FConnections; }

    // The box's change: OwnerForm := the chosen item's connection window, then Reload.
    void cmbDBNameChange();
    // Caption and task caption from OwnerForm, then ReloadData, under the wait cursor.
    void Reload() override;
    void DBChange() override;
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;

    QToolBar *tolCmd = nullptr;
    QWidget *pnlName = nullptr;
    QLabel *lblDB = nullptr;
    QComboBox *cmbDBName = nullptr;

protected:
    // Builds the tool bar, the connection panel and an empty body below them. The derived
    // constructor adds its commands to tolCmd and its controls to BodyLayout(); Open finishes
    // the construction (the component walk and the stored size) afterwards.
    TkdToolWindow(TkdConnForm *Owner, const TToolWindowSpec &Spec);

    // Reads the window's data for OwnerForm (the caption is already set).
    virtual void ReloadData() = 0;
    // Runs once while the window is built, on the opening connection, before the first load
    // (lists that the window reads only once). Errors end the construction.
    virtual void Prepare() {}

    // The layout below the top row, and the row inside pnlName (label and box; controls that
    // stand before the label are inserted at its start).
    QVBoxLayout *BodyLayout() const { return FBody; }
    QHBoxLayout *NameRow() const { return FNameRow; }

    // A command of the window: caption, hint ("short|long"), image of the main image list
    // (-1: none); `Run` runs under the window's guard.
    QAction *NewAction(const char *Name, const QString &Caption, const QString &Hint, int Image,
                       const std::function<void()> &Run);
    // The refresh command "最新(&R)" (Reload, or `Run` when given) and the close command
    // "終了(&X)".
    QAction *NewRefreshAction(const char *Name = "actRefresh", const std::function<void()> &Run = {});
    QAction *NewExitAction(const char *Name = "actExit");

    void showEvent(QShowEvent *Event) override;

private:
    static QWidget *OpenWindow(const QMetaObject *Class, const TToolWindowSpec &Spec, TkdConnForm *Owner,
                               const std::function<TkdToolWindow *()> &Make);
    void Start(TkdConnForm *Owner);
    void SetCaptions();

    TToolWindowSpec FSpec;
    QList<TkdConnForm *> FConnections;
    QVBoxLayout *FBody = nullptr;
    QHBoxLayout *FNameRow = nullptr;
    bool FShown = false;
};
