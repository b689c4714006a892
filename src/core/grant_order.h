#pragma once
// The order in which grants can be replayed: a grantor must hold the grant option before it
// grants.
#include <QList>
#include <QSet>
#include <QString>

// The grants whose grantor holds its grant option first: the owner's, then those of grantors
// that an earlier grant made able to grant, and so on. Grants whose grantor never receives
// the option keep their order at the end (the server will refuse them, and says why).
// GrantorOf(g) names the grant's grantor; GivesOption(g) tells whether it passes the grant
// option to g.Grantee.
template <class TGrant, class TGrantorOf, class TGivesOption>
QList<TGrant> OrderByGrantor(QList<TGrant> Pending, const QString &Owner, TGrantorOf GrantorOf,
                             TGivesOption GivesOption)
{
    QList<TGrant> ordered;
    QSet<QString> holders{Owner};
    while (!Pending.isEmpty()) {
        bool progress = false;
        for (int i = 0; i < Pending.size(); ++i) {
            const TGrant &g = Pending.at(i);
            if (!holders.contains(GrantorOf(g)))
                continue;
            if (GivesOption(g))
                holders.insert(g.Grantee);
            ordered << Pending.takeAt(i);
            --i;
            progress = true;
        }
        if (!progress) {
            ordered << Pending;
            Pending.clear();
        }
    }
    return ordered;
}
