#pragma once
// A role as the role and user editors show it: attributes, login attributes, memberships in
// group roles (with the admin option), members, per-role settings, comment and the CREATE /
// USAGE privileges on schemas; read from the catalogs and written back as CREATE, ALTER and
// DROP text. Plain values and functions, used by the windows and by the script entries.
#include "core/kdcatalogfollow.h"
#include "editors/grant_apply.h"
#include "editors/schema_def.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class TkdConnForm;

struct TRoleDef {
    bool Login = false;
    bool SuperUser = false, CreateDB = false, CreateRole = false, Inherit = true;
    bool Replication = false, BypassRls = false;
    bool Catupdate = false;        // servers before 9.5 only
    QString ConnLimit = QStringLiteral("-1");
    QString ValidUntil;            // ISO "yyyy-MM-dd HH:mm:ss"; empty: no expiry
    QString ValidUntilZone;        // the UTC offset ValidUntil was read in ("+09"); empty: none
    QMap<QString, bool> MemberOf;  // group role -> admin option
    QMap<QString, bool> Members;   // member role -> admin option (roles that are members of this one)
    QStringList Settings;          // "name=value" of ALTER ROLE ... SET (all databases)
    QMap<QString, QStringList> DatabaseSettings; // database -> "name=value" of ALTER ROLE ... IN DATABASE ... SET
    QString Comment;
    QMap<QString, TSchemaGrant> Schemas; // schema -> CREATE / USAGE of this role
    // schema -> the role's grants on it as read, each with its grantor (the owner's implicit
    // ones given by the owner): a revoke runs as each grantor
    QMap<QString, QList<TGrantItem>> SchemaGrantors;
    bool operator==(const TRoleDef &) const = default;
};

// What the text generators need to know besides the definition.
struct TRoleText {
    QString Keyword = QStringLiteral("ROLE"); // ROLE or USER
    int DBVer = 150000;
    // PASSWORD clause: the verifier (never the clear text); empty: no clause.
    QString PasswordVerifier;
    bool PasswordChanged = false;   // ALTER: the password was changed
    bool ExpiryChanged = false;     // ALTER: the expiry differs from the snapshot
    bool ConnLimitChanged = false;  // ALTER: the connection limit differs from the snapshot
    QStringList SchemaOrder;        // schemas in list order (statements follow it)
    QStringList GroupOrder;         // group roles in list order
    // The role the session acts as: a schema privilege given by another grantor is revoked
    // between SET LOCAL ROLE <grantor> and SET LOCAL ROLE <CurrentRole>. Empty (scripts): plain
    // statements.
    QString CurrentRole;
};

// The changes of the schema privileges from Saved to Now for role Name (a revoke of each grant
// as its grantor, a grant option taken or given alone), schema by schema in T's order.
QList<QPair<QString, QList<TGrantChange>>> RoleSchemaChanges(const TRoleDef &Saved, const TRoleDef &Now,
                                                            const QString &Name, const TRoleText &T);

// Reads a role; false when no role of that name with that login state exists.
bool LoadRoleDef(TkdConnForm *Conn, const QString &Name, bool Login, TRoleDef &Def);
// Schemas offered in the schema list (pg_catalog and the user schemas), by name, each as the gate
// follows it (code 4, its OID and name): a statement that names one must reach that schema.
QList<TkdCatalogObject> RoleSchemaOrder(TkdConnForm *Conn);
// Group roles offered in the role list (pg_* roles included), by name, each with its OID.
QList<TkdCatalogObject> RoleGroupOrder(TkdConnForm *Conn);

// True when an expiry text means no expiry (empty, 'infinity', 9999-12-31 23:59:59).
bool IsUnlimitedExpiry(const QString &ValidUntil);
// Connection limit text: "-" becomes "-1"; false when it is not a whole number (blank is
// accepted and means "no clause" / -1).
bool NormalizeConnLimit(QString &Text);

// True for the settings the server keeps as a list of names or file names, each item quoted
// as an identifier (the server's GUC_LIST_QUOTE settings: search_path, temp_tablespaces, the
// three *_preload_libraries and unix_socket_directories). The server lets no extension
// declare such a setting, so its own list is the whole list. Setting names are compared
// without regard to case, as the server compares them.
bool IsListQuotedSetting(const QString &Name);
// The items of such a stored list value, read as the server writes it: items separated by
// commas, blanks around them dropped, an item in double quotes taken whole with its doubled
// quotes made single. False when the text is no such list (an unclosed quote, an empty
// item, anything after a quoted item but a comma).
bool SplitSettingList(const QString &Value, QStringList &Items);
// " SET name TO value" for a stored "name=value" item of rolconfig / setconfig: a list
// setting as its items, each a literal ('a', 'B', 'public'), so the server stores the same
// list again; any other value as one literal. Empty for an item without "=".
QString SettingClause(const QString &Item);

QStringList RoleCreateLines(const TRoleDef &Def, const QString &Name, const TRoleText &T);
QStringList RoleAlterLines(const TRoleDef &Saved, const TRoleDef &Now, const QString &Name, const TRoleText &T);
QStringList RoleDropLines(const QString &Name, const TRoleText &T);
QString RoleDropStatement(const QString &Name, const QString &Keyword);

// Replaces every clear-text PASSWORD '...' literal of a source text by its verifier
// (`Encrypt` computes it); literals already in SCRAM or md5 form stay. Dollar-quoted bodies,
// comments and identifiers are skipped.
QString EncryptPasswordLiterals(const QString &Source, const std::function<QString(const QString &)> &Encrypt);
// True when a line of the source holds the keyword PASSWORD and nothing else.
bool HasBarePasswordLine(const QString &Source);
