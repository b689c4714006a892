#pragma once
// What a window offers a user who works with the keyboard alone and reads Japanese, for the walk
// through every window the menus open: the control that holds the focus when it opens, the
// keys its captions show ("実行(&E)" shows E) and whether each one is shown once, and the Latin
// words its captions show.
#include "controls/button_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>

namespace shownkeys {

// Whether an enabled, shown control inside AWindow (not the window itself) holds the focus.
inline bool FocusInside(QWidget *AWindow)
{
    QWidget *f = QApplication::focusWidget();
    return AWindow && f && f != AWindow && AWindow->isAncestorOf(f) && f->isEnabled() && f->isVisible()
           && !qobject_cast<QMdiSubWindow *>(f);
}

// The focused control, named for a failure message: its class and name, the window that
// holds it (the child window inside the work area, else its own), whether it is hidden or
// disabled, and its parents.
inline std::string FocusName()
{
    QWidget *f = QApplication::focusWidget();
    QWidget *active = QApplication::activeWindow();
    if (!f)
        return std::string("nothing, the active window being ") + (active ? active->metaObject()->className() : "none");
    QWidget *w = f->window();
    for (QWidget *p = f; p; p = p->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(p); sub && sub->widget()) {
            w = sub->widget();
            break;
        }
    std::string name = std::string(f->metaObject()->className()) + " " + f->objectName().toStdString() + " in "
                       + w->metaObject()->className() + (f->isVisible() ? "" : " (hidden)")
                       + (f->isEnabled() ? "" : " (disabled)");
    for (QWidget *p = f->parentWidget(); p; p = p->parentWidget())
        name += std::string(" < ") + p->metaObject()->className() + ":" + p->objectName().toStdString();
    return name;
}

// A caption a label shows as plain text: a rich text read as the user sees it.
inline QString PlainCaption(const QLabel *ALabel)
{
    const QString t = ALabel->text();
    if (ALabel->textFormat() == Qt::RichText || (ALabel->textFormat() == Qt::AutoText && Qt::mightBeRichText(t)))
        return QTextDocumentFragment::fromHtml(t).toPlainText();
    return t;
}

// A shown key: the control whose caption shows it (a button, a label, a group box, a tab bar
// with the tab), and the caption.
struct TShownKey {
    int Key = 0;
    QPointer<QWidget> Holder;
    int Tab = -1;
    QString Caption;
};

// The keys the captions of the window part that holds AWindow show (KeyScope: a child window
// inside the work area, or a window of its own), each with its caption's control; only what
// shows. A label's key without a field to go to is listed too (the label shows its "&").
inline QList<TShownKey> ShownKeys(QWidget *AWindow)
{
    QList<TShownKey> out;
    QWidget *scope = KeyScope(AWindow);
    if (!scope)
        return out;
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        if (!w->isVisible() || KeyScope(w) != scope)
            continue;
        if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (const int key = tabs->isTabVisible(i) ? MnemonicKey(tabs->tabText(i)) : 0)
                    out << TShownKey{key, tabs, i, tabs->tabText(i)};
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            if (const int key = MnemonicKey(group->title()))
                out << TShownKey{key, group, -1, group->title()};
        } else if (const int key = ShownKey(w)) {
            auto *b = qobject_cast<QAbstractButton *>(w);
            auto *t = qobject_cast<QToolButton *>(w);
            auto *l = qobject_cast<QLabel *>(w);
            out << TShownKey{key, w, -1,
                             t && t->defaultAction() ? t->defaultAction()->text() : b ? b->text() : l ? l->text() : QString()};
        }
    }
    return out;
}

inline QString KeyName(int AKey)
{
    return QKeySequence(AKey | Qt::AltModifier).toString();
}

// What is wrong with the keys a window shows: a key shown by two captions (the second press
// only moves between them); a label meant to show a key, "名前(&N)", that names no field, so
// that it shows the "&" and no key.
inline QStringList KeyFaults(QWidget *AWindow, const QList<TShownKey> &AKeys)
{
    QStringList faults;
    QHash<int, QStringList> byKey;
    for (const TShownKey &k : AKeys)
        byKey[k.Key] << k.Caption;
    static const QRegularExpression meant(QStringLiteral("\\(&[A-Za-z0-9]\\)"));
    QWidget *scope = KeyScope(AWindow);
    for (QLabel *label : scope ? scope->findChildren<QLabel *>() : QList<QLabel *>())
        if (label->isVisible() && !label->buddy() && KeyScope(label) == scope && label->text().contains(meant))
            faults << QStringLiteral("「%1」 names no field: it shows its \"&\"").arg(label->text());
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        if (it.value().size() > 1)
            faults << QStringLiteral("%1 is shown by 「%2」").arg(KeyName(it.key()), it.value().join(QStringLiteral("」, 「")));
    faults.sort();
    return faults;
}

// Alt and the key, pressed where the focus is when it is inside AWindow, else on the window,
// as the user presses it.
inline void PressAlt(QWidget *AWindow, int AKey)
{
    QWidget *target = QApplication::focusWidget();
    if (!target || !(target == AWindow || AWindow->isAncestorOf(target)))
        target = AWindow;
    QTest::keyClick(target, Qt::Key(AKey), Qt::AltModifier);
}

// ---- Latin words ------------------------------------------------------------------------

// The Latin words of a caption: runs of two letters or more that stand alone (a single letter
// is a key, "(&N)", or a unit). A run joined to a digit, "_",
// ".", "$" or "-" is part of a name or a value (int4, price_with_tax, sales.orders, x86-64), and
// one after "&" a placeholder of a command line (&NAME), not a word of the caption.
inline QStringList LatinWords(const QString &AText)
{
    static const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_.$&\\-])[A-Za-z]{2,}(?![A-Za-z0-9_.$\\-])"));
    QStringList out;
    for (auto it = word.globalMatch(AText); it.hasNext();)
        out << it.next().captured();
    return out;
}

// The captions a window shows: its title, the texts of its labels, buttons, check boxes,
// group boxes and tabs, the column titles of its lists and grids, the items of its fixed
// choice boxes (an editable box holds names the user picks or types). A tool button that
// draws only its icon shows no caption; a label that the user can select shows a value
// (a path, a statement, the server's version), no caption.
inline QStringList Captions(QWidget *AWindow)
{
    QStringList out;
    out << AWindow->windowTitle();
    if (auto *frame = qobject_cast<QMdiSubWindow *>(AWindow->parentWidget()))
        out << frame->windowTitle();
    for (QWidget *w : AWindow->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != AWindow->window())
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!(label->textInteractionFlags() & Qt::TextSelectableByMouse))
                out << PlainCaption(label);
        } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
            if (tool->toolButtonStyle() != Qt::ToolButtonIconOnly || tool->icon().isNull())
                out << tool->text();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            out << button->text();
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            out << group->title();
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    out << tabs->tabText(i);
        } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
            if (header->orientation() != Qt::Horizontal || !header->model())
                continue;
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    out << header->model()->headerData(i, Qt::Horizontal).toString();
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // A box of a sheet's column letters (A … IV) holds names too.
            static const QRegularExpression column(QStringLiteral("^[A-Z]{1,3}$"));
            QStringList items;
            bool columns = combo->count() > 0;
            for (int i = 0; i < combo->count(); ++i) {
                items << combo->itemText(i);
                columns = columns && column.match(items.last()).hasMatch();
            }
            if (!combo->isEditable() && !columns)
                out << items;
        }
    }
    return out;
}

} // namespace shownkeys
