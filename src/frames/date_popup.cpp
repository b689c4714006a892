#include "frames/date_popup.h"

#include "core/kdsub_options.h"
#include "platform/db/dbdataset.h"
#include "platform/db/dbfield.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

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
    // As the grid shows the value.
    const QByteArray iso = db::serverStampText(FStamp, FWithTime);
    const QString shown = FField ? db::formattedText(FField->dataType(), iso) : QString();
    return shown.isNull() ? QString::fromLatin1(iso) : shown;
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
    } else {
        // Empty, or a value with no date of its own (infinity): today at 00:00:00, with
        // nothing else until the user picks.
        const QDate today = QDate::currentDate();
        FStamp = db::ServerStamp();
        FStamp.setSignedYear(today.year());
        FStamp.month = today.month();
        FStamp.day = today.day();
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
    FField->setAsString(QString::fromLatin1(db::serverStampText(FStamp, FWithTime)));
    FDisplay->setText(DisplayText());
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
