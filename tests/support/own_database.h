#pragma once
// A database of the test's own beside its fixture's: for a test that reads what the whole
// database holds, which other tests running at the same time change in the test database.
#include "support/testdb.h"

namespace testdb {

// UTF8, from template0, named from prefix; dropped with its sessions when the object goes.
class OwnDatabase {
public:
    explicit OwnDatabase(const QString &prefix) : FName(uniqueName(prefix))
    {
        ConnPtr admin = connect();
        exec(admin.get(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(FName));
    }
    ~OwnDatabase() { dropDatabase(FName); }
    OwnDatabase(const OwnDatabase &) = delete;
    OwnDatabase &operator=(const OwnDatabase &) = delete;
    const QString &name() const { return FName; }

private:
    QString FName;
};

} // namespace testdb
