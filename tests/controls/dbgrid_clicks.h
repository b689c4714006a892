#pragma once
// The user's clicks and typing on the data grids, for the grid tests and the route tests of the
// windows that hold them: a data cell, a record's indicator, an item's expand button, text
// typed into the open cell editor.
#include "controls/kddbgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

struct GridClicks {
    // A click on a data cell (record, item) or on the indicator of a record.
    static void ClickCell(TkdDBGridBase &AGrid, int ARecord, int AItem, Qt::KeyboardModifiers AMods = Qt::NoModifier,
                          Qt::MouseButton AButton = Qt::LeftButton)
    {
        const bool v = qobject_cast<TkdDBGridV *>(&AGrid) != nullptr;
        const int records = AGrid.TitleOffset(); // the first record's grid line
        const QRect r = v ? AGrid.GetCellRect(AItem + 1, ARecord + records) : AGrid.GetCellRect(ARecord + records, AItem + 1);
        ASSERT_TRUE(r.isValid()) << "cell not in view";
        Activate(AGrid);
        QTest::mouseClick(AGrid.viewport(), AButton, AMods, r.center() - AGrid.viewport()->pos());
        QApplication::processEvents();
    }
    static void ClickIndicator(TkdDBGridBase &AGrid, int ARecord, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        const bool v = qobject_cast<TkdDBGridV *>(&AGrid) != nullptr;
        QHeaderView *header = v ? AGrid.verticalHeader() : AGrid.horizontalHeader();
        const int pos = header->sectionViewportPosition(ARecord) + header->sectionSize(ARecord) / 2;
        const QPoint p = v ? QPoint(header->width() / 2, pos) : QPoint(pos, header->height() / 2);
        Activate(AGrid);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, AMods, p);
        QApplication::processEvents();
    }
    // Makes the grid's window the active one; the focus stays where it is inside it.
    static void Activate(QWidget &AGrid)
    {
        if (QApplication::activeWindow() != AGrid.window()) {
            QApplication::setActiveWindow(AGrid.window());
            QApplication::processEvents();
        }
    }
    // The item bound to the field of that full name ("p.home.city"); -1 (a failure) when none.
    template <class G>
    static int ItemOf(G &AGrid, const QString &AFullName)
    {
        for (int i = 0; i < AGrid.ItemCount(); ++i)
            if (AGrid.Items()[i]->FieldName() == AFullName)
                return i;
        ADD_FAILURE() << "no item " << AFullName.toStdString();
        return -1;
    }
    // Scrolls item AItem of the first record into view (an expanded item: its first part).
    template <class G>
    static void Reveal(G &AGrid, int AItem)
    {
        while (AItem + 1 < AGrid.ItemCount() && !AGrid.Items()[AItem]->Showing())
            ++AItem;
        const int field = AGrid.Items()[AItem]->FieldIndex();
        const bool v = qobject_cast<TkdDBGridV *>(&AGrid) != nullptr;
        AGrid.scrollTo(v ? AGrid.model()->index(0, field) : AGrid.model()->index(field, 0));
        QApplication::processEvents();
    }
    // Text typed into the grid's open cell editor through the input method (it may be Japanese),
    // over the whole text.
    static void Type(TkdDBGridBase &AGrid, const QString &AText)
    {
        ASSERT_NE(AGrid.InplaceEditor(), nullptr);
        QLineEdit *edit = AGrid.InplaceEditor()->Edit();
        edit->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(AText);
        QApplication::sendEvent(edit, &commit);
        QApplication::processEvents();
    }
    // A click on the expand button of item AItem's title (scrolled into view first).
    template <class G>
    static void ClickExpandButton(G &AGrid, int AItem)
    {
        Reveal(AGrid, AItem);
        const bool v = qobject_cast<TkdDBGridV *>(&AGrid) != nullptr;
        QHeaderView *h = v ? AGrid.horizontalHeader() : AGrid.verticalHeader();
        for (int y = 0; y < h->viewport()->height(); y += 2)
            for (int x = 0; x < h->viewport()->width(); x += 2) {
                QRect cell;
                if (AGrid.TitleItemAt(QPoint(x, y), &cell) != AItem)
                    continue;
                const QRect button = AGrid.ExpandButtonRect(cell);
                ASSERT_TRUE(button.isValid()) << "the title has room for its button";
                Activate(AGrid);
                QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, button.center());
                QApplication::processEvents();
                return;
            }
        FAIL() << "no title cell of item " << AItem;
    }
};
