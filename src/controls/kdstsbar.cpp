#include "controls/kdstsbar.h"

#include <QEvent>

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

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            FLineHeight = -1;
        QLabel::changeEvent(e);
    }

private:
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
    mutable int FLineHeight = -1;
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
    auto *label = new TStatusPanel(this);
    label->setAlignment(alignment);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    if (width > 0) {
        label->setMinimumWidth(width);
        addWidget(label, 0);
    } else {
        addWidget(label, 1);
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
