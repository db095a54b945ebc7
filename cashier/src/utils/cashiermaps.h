#ifndef CASHIERMAPS_H
#define CASHIERMAPS_H

#include "data/cashier.h"

#include <QList>
#include <QVariantMap>

// The cashier program's reading of the daemon's cashier maps. A map without "permissions" gives
// the "Receipts" right alone (the daemon's own reading gives none), and "serverId" is read as a
// signed number whether it comes as a number or as a text, negative or in the unsigned 32-bit
// form the map form writes.
class CashierMaps
{
public:
    static Cashier fromMap(const QVariantMap &map);
    // The cashiers of the list under "cashiers", in list order; none without the key.
    static QList<Cashier> listFromMap(const QVariantMap &map);
};

#endif // CASHIERMAPS_H
