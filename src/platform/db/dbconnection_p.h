#pragma once
// The parts of a connection that its units share (dbconnection.cpp and the units beside it that
// define more of db::Connection); private to the data-access layer.
#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>

#include <libpq-fe.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace db {
class DataSet;
}

namespace db::detail {

// The block's transaction id (0 or NULL: none yet, the block has stored nothing), given to it
// now or only as far as it has one. The txid functions cover every server the layer supports
// (PostgreSQL 10 and later); their newer names (pg_current_xact_id, from 13) say the same.
inline constexpr char kBlockXidSelect[] = "SELECT pg_catalog.txid_current()";
inline constexpr char kBlockXidIfAssignedSelect[] = "SELECT pg_catalog.txid_current_if_assigned()";

// A message of libpq or the server without the line ends and blanks that close it.
QString trimmedMessage(QString text);

// Reads the rest of a COPY TO STDOUT's rows and drops them: the session has left the COPY's
// data when it returns, and the COPY's closing result comes next.
inline void dropCopyRows(PGconn *conn)
{
    char *buf = nullptr;
    while (PQgetCopyData(conn, &buf, 0) > 0)
        PQfreemem(buf);
}

// A connection's parameters as libpq takes them: keyword/value arrays, never a conninfo text.
struct LibpqParams {
    std::vector<const char *> keys;
    std::vector<QByteArray> values;
    QString loginTimeout; // the "LoginTimeout" parameter, as given

    bool operator==(const LibpqParams &o) const
    {
        if (keys.size() != o.keys.size() || values != o.values || loginTimeout != o.loginTimeout)
            return false;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (std::strcmp(keys[i], o.keys[i]) != 0)
                return false;
        return true;
    }
};

// The parameters of a connection (Connection::setParam's names) as libpq takes them; with
// `holdOutputSettings` the start-up options carry the output settings every session holds.
// The parameter "StartupSearchPath" (the text of a search path, its names quoted as the server
// reads them) goes there after them: the session's start-up value of search_path, to which
// RESET, RESET ALL and DISCARD ALL return (a script's own session).
LibpqParams libpqParams(const QMap<QString, QString> &params, bool holdOutputSettings);
// One "-c name=value" of libpq's start-up options, with the server's escapes: a backslash
// before every blank and backslash of the value, which the server would otherwise read as the
// end of the option.
QByteArray startupOption(const QByteArray &name, const QByteArray &value);

// COMMITs whose answer was lost with their connection, kept for a later session of the same
// cluster to ask the server what became of them (Connection::resolveLostCommits).
struct LostCommit {
    QString systemId; // the cluster; empty when it could not be read
    QString host;     // the session's, which stands for the cluster then
    QString port;
    QString user;
    QString database;
    quint64 xid;
    std::vector<QPointer<DataSet>> sets; // those that show rows posted in the block
    quint64 generation;
};
// The COMMITs kept (Connection::noteBlockLoss adds, Connection::resolveLostCommits asks), shared
// by every connection of the program; read and changed under lostCommitsMutex().
std::mutex &lostCommitsMutex();
std::vector<LostCommit> &lostCommits();
// Writes `commit` also into the file that keeps the lost commits past the program's end
// (Connection::keepLostCommitsIn), under lostCommitsMutex(). True when it is there, or when no
// file is set; false when the file could not be written.
bool fileLostCommit(const LostCommit &commit);

} // namespace db::detail
