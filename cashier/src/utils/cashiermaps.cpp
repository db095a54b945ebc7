/*
 * Builds Cashier objects from the daemon's maps, filling in default permissions and normalising
 * the server id.
 */
#include "utils/cashiermaps.h"

#include <limits>

namespace {

const QString KEY_CASHIERS = QStringLiteral("cashiers");
const QString KEY_PERMISSIONS = QStringLiteral("permissions");
const QString KEY_SERVER_ID = QStringLiteral("serverId");

} // namespace

Cashier CashierMaps::fromMap(const QVariantMap &map)
{
    Cashier cashier(map);
    if (!map.contains(KEY_PERMISSIONS))
        cashier.setPermissions(Cashier::Receipts);
    bool ok = false;
    const qlonglong serverId = map.value(KEY_SERVER_ID).toLongLong(&ok);
    // Both forms end as the same signed number: 4294967295 and -1 both give -1. A missing,
    // unreadable or out-of-range value leaves the id as the Cashier constructor set it.
    if (ok && serverId >= std::numeric_limits<qint32>::min()
        && serverId <= std::numeric_limits<quint32>::max())
        cashier.setServerId(static_cast<qint32>(static_cast<quint32>(serverId)));
    return cashier;
}

QList<Cashier> CashierMaps::listFromMap(const QVariantMap &map)
{
    QList<Cashier> result;
    const QVariantList list = map.value(KEY_CASHIERS).toList();
    result.reserve(list.size());
    for (const QVariant &item : list)
        result.append(fromMap(item.toMap()));
    return result;
}
