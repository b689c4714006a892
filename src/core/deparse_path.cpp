// The search path of the program's reads of deparsed definitions (see deparse_path.h).
#include "core/deparse_path.h"

#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QHash>

namespace {

struct TState {
    int Depth = 0;
    bool Saved = false;   // the session's path was read (at the first switch)
    QString Session;      // the session's own path, as current_setting gives it
    QString Current;      // the path in effect; empty: the session's
};

QHash<db::Connection *, TState> &States()
{
    static QHash<db::Connection *, TState> states;
    return states;
}

// Sets the connection's search path to Path (LOCAL inside a block) and returns the path it
// had before.
QString SetPath(db::Connection *Conn, const QString &Path)
{
    db::Query q(Conn);
    q.setParamCreation(true);
    q.setSql(QStringLiteral("SELECT pg_catalog.current_setting('search_path'), "
                            "pg_catalog.set_config('search_path', :PATH, :LOCAL)"));
    q.param(0).setAsString(Path);
    q.param(1).setAsBoolean(Conn->inTransaction());
    q.setSmallResult(true);
    q.open();
    const QString before = q.field(0).asString();
    q.close();
    return before;
}

} // namespace

QString ScriptDeparsePath(const QString &Schema, const QString &LoginSchema)
{
    if (Schema.isEmpty())
        return QString();
    // Quoted as the logon quotes the login schema's path, so that the login schema's own
    // objects find the session's path in effect and send nothing.
    return SchemaPrefixFor(smText, Schema, LoginSchema).isEmpty() ? QuoteIdentifier(Schema)
                                                                  : QString::fromLatin1(kCatalogOnlyPath);
}

TDeparseRegion::TDeparseRegion(db::Connection *Conn) : FConn(Conn)
{
    if (FConn)
        ++States()[FConn].Depth;
}

TDeparseRegion::~TDeparseRegion()
{
    if (!FConn)
        return;
    auto it = States().find(FConn);
    if (it == States().end() || --it->Depth > 0)
        return;
    const TState state = *it;
    States().erase(it);
    if (!state.Saved || state.Current.isEmpty() || state.Current == state.Session)
        return;
    // The session's own path again. A path set LOCAL in a block that has ended since is gone
    // already. A failure (a lost connection) leaves nothing more to put back.
    try {
        if (FConn->isConnected())
            SetPath(FConn, state.Session);
    } catch (...) {
    }
}

void TDeparseRegion::Use(db::Connection *Conn, const QString &Path)
{
    auto it = States().find(Conn);
    if (!Conn || it == States().end())
        return;
    const QString wanted = Path.isEmpty() && it->Saved ? it->Session : Path;
    if (wanted.isEmpty() || wanted == (it->Current.isEmpty() ? (it->Saved ? it->Session : QString()) : it->Current))
        return;
    const QString before = SetPath(Conn, wanted);
    it = States().find(Conn);
    if (it == States().end())
        return;
    if (!it->Saved) {
        it->Saved = true;
        it->Session = before;
    }
    it->Current = wanted == it->Session ? QString() : wanted;
}

QString TDeparseRegion::Current(db::Connection *Conn)
{
    return States().value(Conn).Current;
}
