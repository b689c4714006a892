#pragma once
// The roles a window offers to choose from (grantees, owners, groups), each with its OID: a
// statement writes a chosen role by the name the list showed, and the gate
// (core/kdobjectgate.h) is handed the role's OID with that name, so a role renamed meanwhile,
// and another one made under its old name, never receive what the user gave the chosen one.
#include "core/kdcatalogfollow.h"

#include <QList>
#include <QString>
#include <optional>

class TkdConnForm;

// Which roles a list offers.
enum class TRoleKinds { Login, Group, All };

// The roles of those kinds by name (ORDER BY the name, as the lists show them), each as the gate
// follows it: code 2 for a login role, 68 for a group role, its OID and name. Read in one
// statement on the connection window's look-up service; errors are thrown.
QList<TkdCatalogObject> ReadRoleObjects(TkdConnForm *Conn, TRoleKinds Kinds);

// The roles that bear Names now (names compare byte for byte; a name no role bears, such as
// "public", is left out), each as ReadRoleObjects gives it, in the order of Names: the roles a
// window wrote from what it read by name (an access list's grantees and grantors, a role's
// members), read with their OIDs right after that read, so that the statements written from it
// reach those roles. One statement on the connection window's connection (none for no names);
// errors are thrown.
QList<TkdCatalogObject> ReadRolesNamed(TkdConnForm *Conn, const QStringList &Names);

// The names of Roles, in order.
QStringList RoleNames(const QList<TkdCatalogObject> &Roles);

// The role of that name among Roles (names compare byte for byte); nothing for a name the list
// did not hold (PUBLIC, a name typed).
std::optional<TkdCatalogObject> RoleNamed(const QList<TkdCatalogObject> &Roles, const QString &Name);
