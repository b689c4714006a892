#pragma once
// Another session's statement beside the program's, as a user of another program runs it: what
// the program's session holds on the server shows as that statement waiting for a lock.
#include "support/testdb.h"

#include <QString>

namespace testdb {

// `sql` run and committed by a session of its own in `schema`, waiting for a lock at most
// `lockTimeout`: empty when it ran, else the server's error ("canceling statement due to lock
// timeout" when the lock was held).
inline QString RunInOtherSession(const QString &schema, const QString &sql, const QString &lockTimeout = QStringLiteral("10s"))
{
    ConnPtr other = connect();
    exec(other.get(), QStringLiteral("SET search_path = %1; SET lock_timeout = '%2'").arg(schema, lockTimeout));
    PGresult *r = PQexec(other.get(), sql.toUtf8().constData());
    const QString error = PQresultStatus(r) == PGRES_COMMAND_OK ? QString() : QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    return error;
}

} // namespace testdb
