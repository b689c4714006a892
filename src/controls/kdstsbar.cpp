#include "controls/kdstsbar.h"

#include <QEvent>
#include <QResizeEvent>

namespace {

// A panel as high as a line of Japanese text from the start. A panel holding no text yet was
// measured with the Latin font alone, and grew by the taller Japanese font's extra pixels when
// the first message came (the logon's): the bar grew, the work area above it shrank, a window
// fitted into it overflowed it and the whole main window was laid out and painted again.
class TStatusPanel : public QLabel {
public:
    explicit TStatusPanel(QWidget *parent) : QLabel(parent) {}

    QSize sizeHint() const override { return QLabel::sizeHint().expandedTo(QSize(0, LineHeight())); }
    QSize minimumSizeHint() const override { return QLabel::minimumSizeHint().expandedTo(QSize(0, LineHeight())); }

    // The height this panel takes for a line of Japanese text (measured once per font and
    // style, on a label like this one).
    int LineHeight() const
    {
        if (FLineHeight < 0) {
            QLabel probe;
            probe.setFont(font());
            probe.setFrameShape(frameShape());
            probe.setFrameShadow(frameShadow());
            probe.setMargin(margin());
            probe.setText(QStringLiteral("漢字"));
            FLineHeight = probe.sizeHint().height();
        }
        return FLineHeight;
    }

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            FLineHeight = -1;
        QLabel::changeEvent(e);
    }

private:
    mutable int FLineHeight = -1;
};

// The room of the stretching panel, the one whose text follows the work (messages, counts,
// the progress of a run written several times a second). Its size asks nothing of the text:
// a line of Japanese text high and as wide as the bar leaves, the text cut at its right edge
// where it is longer. The panel inside is held at the room's size, so a new text repaints
// the panel and nothing else; a label laid out by the bar itself would have the bar and then
// the whole main window laid out again at every change (its size hints follow the text), and
// a long message would widen the main window.
class TStatusPanelRoom : public QWidget {
public:
    explicit TStatusPanelRoom(QWidget *parent) : QWidget(parent), FPanel(new TStatusPanel(this)) {}

    TStatusPanel *Panel() const { return FPanel; }

    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override
    {
        return QSize(2 * FPanel->frameWidth() + 1, FPanel->LineHeight());
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // A widget whose least and greatest sizes are equal tells no layout of its changes.
        FPanel->setFixedSize(e->size());
        QWidget::resizeEvent(e);
    }

    void changeEvent(QEvent *e) override
    {
        // The panel's line height follows the font, which the room hands down to it.
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            updateGeometry();
        QWidget::changeEvent(e);
    }

private:
    TStatusPanel *FPanel;
};

} // namespace

TkdStatusBar::TkdStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    // The main window turns an action's hint into a temporary message, which would hide the
    // panels; such a message is cleared as soon as it appears.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString &text) {
        if (!text.isEmpty())
            clearMessage();
    });
}

QLabel *TkdStatusBar::AddPanel(int width, Qt::Alignment alignment)
{
    // The stretching panel sits in a room of its own; the fixed ones are laid out themselves.
    TStatusPanelRoom *room = width > 0 ? nullptr : new TStatusPanelRoom(this);
    TStatusPanel *label = room ? room->Panel() : new TStatusPanel(this);
    label->setAlignment(alignment);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    if (room) {
        addWidget(room, 1);
    } else {
        label->setMinimumWidth(width);
        addWidget(label, 0);
    }
    FPanels.append(label);
    return label;
}

QString TkdStatusBar::PanelText(int index) const
{
    const QLabel *label = Panel(index);
    return label ? label->text() : QString();
}

void TkdStatusBar::SetPanelText(int index, const QString &text)
{
    if (QLabel *label = Panel(index))
        label->setText(text);
}

bool TkdStatusBar::event(QEvent *e)
{
    // Action hints arrive as status-tip events; the panels are the windows' own.
    if (e->type() == QEvent::StatusTip)
        return true;
    return QStatusBar::event(e);
}
