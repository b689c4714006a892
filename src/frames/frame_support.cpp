/*
 * Helpers shared by the embedded frames. FrameHost climbs the parent chain to the editor window,
 * FrameImage fetches icons from the main window, and ReadFrameRows and OidArrayText serve catalog
 * reads. AddFrameToolButton builds on FrameImage and runs its callback under GuardedCall.
 */
#include "frames/frame_support.h"

#include "core/kdforms.h"
#include <QToolButton>
#include <QVBoxLayout>

#include "core/kdforms.h"
#include "platform/db/dbquery.h"

#include <QWidget>

TkdForm *FrameHost(const QWidget *frame)
{
    for (const QWidget *w = frame; w; w = w->parentWidget())
        if (auto *f = qobject_cast<const TkdForm *>(w))
            return const_cast<TkdForm *>(f);
    return nullptr;
}

QIcon FrameImage(int index)
{
    TkdMainForm *main = TkdMainForm::Instance();
    return main ? main->Image(index) : QIcon();
}

QList<TFrameRow> ReadFrameRows(TkdConnForm *conn, const QString &sql, const QStringList &values)
{
    QList<TFrameRow> rows;
    db::Query *q = conn->OpenLookup(sql, values);
    // The query is closed by hand on both paths; the bare rethrow hands the caller the original
    // exception, so no partial list is returned.
    try {
        q->fetchAll();
        const int cols = q->fieldCount();
        for (int r = 0; r < q->fetchedCount(); ++r) {
            TFrameRow row;
            row.reserve(cols);
            for (int c = 0; c < cols; ++c)
                row << (q->isNull(r, c) ? QVariant() : QVariant(q->valueString(r, c)));
            rows << row;
        }
    } catch (...) {
        q->close();
        throw;
    }
    q->close();
    return rows;
}

// An empty list gives "{}", a valid array that matches no row under = ANY.
QString OidArrayText(const QList<quint32> &oids)
{
    QStringList parts;
    parts.reserve(oids.size());
    for (quint32 oid : oids)
        parts << QString::number(oid);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QToolButton *AddFrameToolButton(QWidget *bar, QVBoxLayout *column, const QString &name, int image,
                                const QString &hint, std::function<void()> work)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(FrameImage(image));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(24, 24);
    b->setFocusPolicy(Qt::NoFocus);
    // The lambda holds its own copy of work, so whatever work captures must live as long as the
    // bar.
    QObject::connect(b, &QToolButton::clicked, bar, [work] { GuardedCall(work); });
    column->addWidget(b);
    return b;
}
