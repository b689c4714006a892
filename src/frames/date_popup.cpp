#include "frames/date_popup.h"

#include "core/kdsub_options.h"
#include "platform/db/dbdataset.h"
#include "platform/db/dbfield.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QTimeEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The seconds east of UTC of an offset as the server writes it ("+11", "-03:30",
// "+09:18:59"); nothing for a zone written by name.
std::optional<int> OffsetSeconds(const QByteArray &AZone)
{
    if (AZone.size() < 3 || (AZone[0] != '+' && AZone[0] != '-'))
        return std::nullopt;
    const QList<QByteArray> parts = AZone.mid(1).split(':');
    if (parts.size() > 3)
        return std::nullopt;
    int seconds = 0;
    for (qsizetype i = 0; i < 3; ++i) {
        bool ok = true;
        const int n = i < parts.size() ? parts[i].toInt(&ok) : 0;
        if (!ok)
            return std::nullopt;
        seconds = seconds * 60 + n;
    }
    return AZone[0] == '-' ? -seconds : seconds;
}

QDateTime WallClock(const db::ServerStamp &S, const QTimeZone &AZone)
{
    return QDateTime(QDate(S.signedYear(), S.month, S.day), QTime(std::min(S.hour, 23), S.minute, std::min(S.second, 59)),
                     AZone);
}

// The offset as the server writes it: "+02", "-03:30", "+00:19:32".
QByteArray OffsetText(int ASeconds)
{
    const int a = std::abs(ASeconds);
    QByteArray out = (ASeconds < 0 ? "-" : "+") + QByteArray::number(a / 3600).rightJustified(2, '0');
    if (a % 3600)
        out += ':' + QByteArray::number(a / 60 % 60).rightJustified(2, '0');
    if (a % 60)
        out += ':' + QByteArray::number(a % 60).rightJustified(2, '0');
    return out;
}

// The offset the server gives the wall-clock time S read in AZone: the zone's offset at that
// time; for a time a change of offset skips or passes twice, that of the later instant (the
// smaller offset), as the server takes such a time.
int ServerOffsetAt(const db::ServerStamp &S, const QTimeZone &AZone)
{
    const QDateTime wall = WallClock(S, QTimeZone::utc()); // the wall-clock fields as an instant
    const int before = AZone.offsetFromUtc(wall.addDays(-1));
    const int after = AZone.offsetFromUtc(wall.addDays(1));
    const auto holds = [&](int AOffset) { return AZone.offsetFromUtc(wall.addSecs(-AOffset)) == AOffset; };
    if (holds(before) && !holds(after))
        return before;
    if (holds(after) && !holds(before))
        return after;
    return std::min(before, after);
}

} // namespace

TkdDatePopup::TkdDatePopup(QWidget *AParent) : QFrame(AParent)
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(2, 2, 2, 2);
    FDisplay = new QLabel(this);
    FDisplay->setObjectName(QStringLiteral("lblDate"));
    col->addWidget(FDisplay);
    FCalendar = new QCalendarWidget(this);
    FCalendar->setObjectName(QStringLiteral("calDate"));
    col->addWidget(FCalendar);
    FTime = new QTimeEdit(this);
    FTime->setObjectName(QStringLiteral("edtTime"));
    FTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Every day the server keeps: 4713 BC onwards.
    FCalendar->setMinimumDate(QDate(-4713, 1, 1));
    FCalendar->setMaximumDate(QDate(294276, 12, 31));
    col->addWidget(FTime);
    connect(FCalendar, &QCalendarWidget::selectionChanged, this, &TkdDatePopup::Changed);
    connect(FTime, &QTimeEdit::timeChanged, this, &TkdDatePopup::Changed);
    connect(FCalendar, &QCalendarWidget::activated, this, &TkdDatePopup::Close);
}

QString TkdDatePopup::ShownText() const
{
    // As the grid shows the value; a time written with its zone's name (ZoneOfWallClock) shows
    // that name after the time, the offset being the server's to give.
    db::ServerStamp stamp = FStamp;
    QByteArray named;
    if (stamp.zone.startsWith(' '))
        std::swap(named, stamp.zone);
    const QByteArray iso = db::serverStampText(stamp, FWithTime);
    const QString shown = FField ? db::formattedText(FField->dataType(), iso) : QString();
    if (shown.isNull())
        return QString::fromLatin1(db::serverStampText(FStamp, FWithTime));
    if (named.isEmpty())
        return shown;
    // The era stays last.
    const qsizetype era = stamp.bc ? shown.lastIndexOf(QLatin1String(" BC")) : -1;
    return era >= 0 ? shown.left(era) + QString::fromLatin1(named) + shown.mid(era) : shown + QString::fromLatin1(named);
}

QString TkdDatePopup::DisplayText() const
{
    return FPlaceholder ? QStringLiteral("g") : ShownText();
}

void TkdDatePopup::Open(db::Field *AField, const QRect &ACell)
{
    FField = AField;
    FLoading = true;
    // A time box for a timestamp column only: a date has no time to show.
    FWithTime = AField->dataType() == db::FieldType::DateTime;
    FPlaceholder = AField->isNull();
    std::optional<db::ServerStamp> value;
    if (!FPlaceholder)
        value = db::readServerStamp(AField->raw(), FWithTime);
    if (value) {
        FStamp = *value;
        FOpened = *value;
        FZoneName = AField->dataSet() ? AField->dataSet()->writtenTimeZone() : QByteArray();
    } else {
        // Empty, or a value with no date of its own (infinity): today at 00:00:00, with
        // nothing else until the user picks.
        const QDate today = QDate::currentDate();
        FStamp = db::ServerStamp();
        FStamp.setSignedYear(today.year());
        FStamp.month = today.month();
        FStamp.day = today.day();
        FOpened = FStamp;
        FZoneName.clear();
    }
    FCalendar->setSelectedDate(QDate(FStamp.signedYear(), FStamp.month, FStamp.day));
    FTime->setTime(QTime(std::min(FStamp.hour, 23), FStamp.minute, std::min(FStamp.second, 59)));
    FTime->setVisible(FWithTime);
    FDisplay->setText(FPlaceholder || value ? DisplayText() : AField->text());
    FLoading = false;
    adjustSize();
    QRect r(ACell.topLeft() + QPoint(0, 1), sizeHint());
    r.setWidth(std::max(r.width(), ACell.width() + 1));
    if (QWidget *p = parentWidget()) {
        if (r.bottom() > p->height())
            r.moveBottom(std::max(r.height(), p->height()) - 1);
        if (r.right() > p->width())
            r.moveRight(std::max(r.width(), p->width()) - 1);
    }
    setGeometry(r);
    show();
    raise();
    FCalendar->setFocus();
}

void TkdDatePopup::Changed()
{
    if (FLoading || !FField || !FField->dataSet() || !FField->dataSet()->isActive())
        return;
    FPlaceholder = false;
    // The parts the user changed; the fraction, the era of an unchanged year and the offset
    // stay as they were.
    const QDate d = FCalendar->selectedDate();
    if (d.isValid() && QDate(FStamp.signedYear(), FStamp.month, FStamp.day) != d) {
        FStamp.setSignedYear(d.year());
        FStamp.month = d.month();
        FStamp.day = d.day();
    }
    if (FWithTime) {
        const QTime t = FTime->time();
        if (QTime(std::min(FStamp.hour, 23), FStamp.minute, std::min(FStamp.second, 59)) != t) {
            FStamp.hour = t.hour();
            FStamp.minute = t.minute();
            FStamp.second = t.second();
        }
    }
    if (FWithTime)
        FStamp.zone = ZoneOfWallClock();
    FField->setAsString(QString::fromLatin1(db::serverStampText(FStamp, FWithTime)));
    FDisplay->setText(DisplayText());
}

QByteArray TkdDatePopup::ZoneOfWallClock() const
{
    // The box shows a timestamptz as the wall-clock time in the zone the server wrote it in,
    // with that instant's offset. A day or time picked is that wall-clock time in the same
    // zone: its offset is the zone's on that day (across a change of daylight saving time the
    // offset changes), given by the server, which reads the time with the zone's name. The
    // offset the value had stays where it is still the zone's for the new time: a value whose
    // wall-clock time is back as it was, and a time in the hour that comes twice, whose first
    // pass keeps its own offset (the server would take the second).
    const QByteArray &was = FOpened.zone;
    if (was.isEmpty())
        return was;
    if (WallClock(FStamp, QTimeZone::utc()) == WallClock(FOpened, QTimeZone::utc()))
        return was;
    const std::optional<int> offset = OffsetSeconds(was);
    const QTimeZone zone(FZoneName);
    // A zone written by name, or a session zone this program does not know (a fixed offset
    // such as "<+05>-05" among them): the value keeps what it was written with.
    if (!offset || FZoneName.isEmpty() || !zone.isValid())
        return was;
    if (zone.offsetFromUtc(WallClock(FStamp, QTimeZone(*offset))) == *offset)
        return was;
    // A zone named without a "/" (CET, MET, EET, WET and the other old names) may also be a
    // time zone abbreviation, which the server reads first, as a fixed offset: "12:00 CET" on
    // a summer day would be stored as 13:00+02. The offset the zone has then is written instead.
    if (!FZoneName.contains('/'))
        return OffsetText(ServerOffsetAt(FStamp, zone));
    return ' ' + FZoneName;
}

void TkdDatePopup::Close()
{
    hide();
    FField = nullptr;
    if (OnClosed)
        OnClosed();
}

void TkdDatePopup::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Escape || AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        Close();
        return;
    }
    QFrame::keyPressEvent(AEvent);
}
