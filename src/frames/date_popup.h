#pragma once
// The date editor of the data grids: a calendar (and, for a timestamp column, a time box) laid
// over the cell, opened at once. Every change writes the value with the parts the user changed
// and every other part as it was: the seconds' fraction and the era stay (the value is written
// as the server's ISO text, never through the display format). A timestamptz keeps the
// wall-clock time the box shows in the zone it was written in: the server gives the day picked
// its offset (ZoneOfWallClock). Until the first change an empty value shows the placeholder "g"
// instead of a date.
#include "platform/db/dbdatetext.h"

#include <QFrame>
#include <functional>

class QCalendarWidget;
class QTimeEdit;
class QLabel;
namespace db {
class Field;
}

class TkdDatePopup : public QFrame
{
    Q_OBJECT
public:
    explicit TkdDatePopup(QWidget *AParent);

    // Opens over ACell (in the parent's coordinates) on the field's value, or on today at
    // 00:00:00 with the placeholder when the value is empty.
    void Open(db::Field *AField, const QRect &ACell);
    void Close();

    QCalendarWidget *Calendar() const { return FCalendar; }
    QTimeEdit *TimeEdit() const { return FTime; }
    // The text shown above the calendar: "g" until the first change of an empty value.
    QString DisplayText() const;
    bool Placeholder() const { return FPlaceholder; }
    std::function<void()> OnClosed;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void Changed();
    QString ShownText() const;
    // The zone written after the wall-clock time now in FStamp: the value's offset where it is
    // still the zone's for that time, else the zone's name (a name the server could take for
    // an abbreviation: the zone's offset at that time).
    QByteArray ZoneOfWallClock() const;

    QCalendarWidget *FCalendar;
    QTimeEdit *FTime;
    QLabel *FDisplay;
    db::Field *FField = nullptr;
    db::ServerStamp FStamp; // the value being edited, part by part
    db::ServerStamp FOpened; // the value as the popup opened on it
    QByteArray FZoneName;    // the session's TimeZone when the value was written
    bool FWithTime = false;
    bool FPlaceholder = false;
    bool FLoading = false;
};
