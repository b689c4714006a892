/*
 * Builds a dialog's command bar: NewCommandBar makes the empty bar, then each AddBarCommand call
 * creates one action and appends it, in call order.
 */
#include "controls/kdcommandbar.h"

#include "core/kdforms.h"

#include <QAction>
#include <QToolBar>

QToolBar *NewCommandBar(QWidget *Parent)
{
    auto *bar = new QToolBar(Parent);
    bar->setObjectName(QStringLiteral("tolCmd"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    return bar;
}

QAction *AddBarCommand(QToolBar *Bar, QObject *Owner, const char *Name, const QString &Caption, const QString &Hint,
                       int Image)
{
    // Without a main window the action gets a null icon and shows its caption.
    TkdMainForm *host = TkdMainForm::Instance();
    auto *a = new QAction(host ? host->Image(Image) : QIcon(), Caption, Owner);
    a->setObjectName(QLatin1String(Name));
    a->setToolTip(Hint);
    a->setStatusTip(Hint);
    Bar->addAction(a);
    return a;
}
