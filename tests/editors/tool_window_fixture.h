#pragma once
// The surroundings of the tests of the tool windows of the editors layer: the editor (or
// tablespace, editors/tablespace_fixture.h) fixture with the windows the program registers, the two ways the user opens a
// tool window (the main window's 管理 menu and the connection window's tree command), further
// logons, the texts and colours of list rows, and screenshots when VANTOR_SHOTS names a
// folder.
#include "controls/kdcomctrls.h"
#include "controls/tool_window.h"
#include "editors/editor_fixture.h"
#include "main/program_windows.h"
#include "support/testdb.h"

#include <QBrush>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidgetItem>

template <class Base>
class TToolWindowTest : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped())
            return;
        RegisterProgramWindows();
        this->Main->activateWindow();
        FlushEvents();
    }
    void TearDown() override
    {
        Base::TearDown();
        UnregisterProgramWindows();
    }
    // The window of class T for the main window's current connection, opened from the 管理
    // menu's action (`Action`).
    template <class T>
    T *OpenFromMenu(const char *Action, TfrmObject *Current = nullptr)
    {
        TfrmObject *c = Current ? Current : this->Conn;
        c->FormActivate();
        FlushEvents();
        this->Main->FindAction(QLatin1String(Action))->trigger();
        FlushEvents();
        return this->Main->template FindWindow<T>(T::CaptionFor(c), false);
    }
    // The same from the connection window's tree command.
    template <class T>
    T *OpenFromTree(const char *Action, TfrmObject *Current = nullptr)
    {
        TfrmObject *c = Current ? Current : this->Conn;
        c->Action(QLatin1String(Action))->trigger();
        FlushEvents();
        return this->Main->template FindWindow<T>(T::CaptionFor(c), false);
    }
    QList<QWidget *> WindowsOf(const QMetaObject &Class) const
    {
        QList<QWidget *> list;
        for (QWidget *w : this->Main->ChildWindows())
            if (w->metaObject()->inherits(&Class))
                list << w;
        return list;
    }
    // A further connection window (the test database unless named).
    TfrmObject *Logon(const QString &User, const QString &Password, const QString &Database = QString())
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *w = TfrmObject::Create(
            {p.host, p.port, Database.isEmpty() ? p.database : Database, QStringLiteral("public"), User, Password});
        FlushEvents();
        return w;
    }
    static QTreeWidgetItem *Row(QTreeWidget *List, const QString &Caption)
    {
        const QList<QTreeWidgetItem *> hits = List->findItems(Caption, Qt::MatchExactly, 0);
        return hits.isEmpty() ? nullptr : hits.first();
    }
    static QStringList Captions(QTreeWidget *List)
    {
        QStringList texts;
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            texts << List->topLevelItem(i)->text(0);
        return texts;
    }
    static QColor RowColor(QTreeWidgetItem *Item)
    {
        const QVariant v = Item->data(0, Qt::ForegroundRole);
        return v.isValid() ? v.value<QBrush>().color() : QColor();
    }
    static void Select(QTreeWidget *List, QTreeWidgetItem *Item)
    {
        List->clearSelection();
        List->setCurrentItem(Item);
        Item->setSelected(true);
        FlushEvents();
    }
    // Saves the window's picture as <name>.png in VANTOR_SHOTS (when set).
    static void Shot(QWidget *Window, const QString &Name)
    {
        const QString folder = qEnvironmentVariable("VANTOR_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QWidget *frame = Window->parentWidget() ? Window->parentWidget() : Window;
        frame->grab().toImage().save(folder + QLatin1Char('/') + Name + QStringLiteral(".png"));
    }
};
