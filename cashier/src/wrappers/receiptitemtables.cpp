/*
 * Builds the choice lists for receipt items and converts agent data and industry requisites
 * between an item and its map form. Codes and their texts come from FdfDisplayNames; this code
 * turns them into rows and adds the rules on which codes count. A row number has meaning only
 * within the list it was found in, so callers search with rowOfCode() in the same list they show.
 * No item state is kept here: the setters write straight into the operation they are given.
 */
#include "wrappers/receiptitemtables.h"

#include "data/fdfdisplaynames.h"

#include <QCoreApplication>

namespace {

// The item wrappers' texts are translated in the plain wrapper's context.
QString tr(const char *text)
{
    return QCoreApplication::translate("SimpleReceiptOperationWrapper", text);
}

// A choice list of codes with their names from the shared table.
QVariantList rowsOf(const QList<int> &codes, QString (*name)(int))
{
    QVariantList rows;
    for (int code : codes)
        rows << ReceiptItemTables::choiceRow(code, name(code));
    return rows;
}

} // namespace

QString opTypeName(int type)
{
    return FdfDisplayNames::itemType(type);
}

QVariantMap ReceiptItemTables::choiceRow(int code, const QString &name)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}};
}

int ReceiptItemTables::rowOfCode(const QVariantList &rows, int code)
{
    for (int i = 0; i < rows.size(); ++i) {
        // A row without a readable "code" counts as code 0 here, since toInt() gives 0 for a
        // missing value.
        if (rows.at(i).toMap().value(QStringLiteral("code")).toInt() == code)
            return i;
    }
    return -1;
}

bool ReceiptItemTables::isKnownOpType(int type)
{
    // The numbering has a gap: 27 and 30 pass, while 28 and 29 do not. 0 is ROTInvalid and fails
    // too.
    return (type >= 1 && type <= 27) || (type >= 30 && type <= 33);
}

QVariantMap ReceiptItemTables::opTypeRow(int type)
{
    return choiceRow(type, opTypeName(type));
}

QVariantList ReceiptItemTables::vatRows()
{
    return rowsOf(FdfDisplayNames::vatRateCodes(), &FdfDisplayNames::vatRate);
}

QVariantList ReceiptItemTables::payTypeRows()
{
    return rowsOf(FdfDisplayNames::payTypeCodes(), &FdfDisplayNames::payType);
}

const QList<int> &ReceiptItemTables::unitCodes()
{
    return FdfDisplayNames::unitCodes();
}

const QSet<int> &ReceiptItemTables::unitCodeSet()
{
    // Both iterators must come from one list. That holds because unitCodes() returns a reference;
    // returned by value, each call would give its own temporary list.
    static const QSet<int> codes(unitCodes().cbegin(), unitCodes().cend());
    return codes;
}

QString ReceiptItemTables::unitName(int code)
{
    return FdfDisplayNames::unit(code);
}

QVariantList ReceiptItemTables::unitRows(bool otherNamed)
{
    QVariantList rows;
    for (int code : unitCodes()) {
        QString name = unitName(code);
        // The context in QT_TRANSLATE_NOOP has to match the one in tr() above: the macro only
        // marks the text for extraction, and the lookup happens in tr() at run time.
        if (name.isEmpty() && otherNamed)
            name = tr(QT_TRANSLATE_NOOP("SimpleReceiptOperationWrapper", "Другая"));
        rows << choiceRow(code, name);
    }
    return rows;
}

bool ReceiptItemTables::isAgentFlag(int flag)
{
    // Only single-bit values pass. A combination such as 3 (1 and 2 together) is refused, so an
    // item has one agent kind at most.
    switch (flag) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
        return true;
    default:
        return false;
    }
}

void ReceiptItemTables::setAgentData(SimpleReceiptOperation &op, const QVariantMap &map)
{
    // The reset comes before any check, so an early return below cannot leave supplier or agent
    // data from an earlier map on the item.
    op.setAgentFlag(fdf::ItemPayAgentFlag::NoAgent);
    op.setProviderInn(QString());
    op.setProviderData(std::nullopt);
    op.setAgentData(std::nullopt);
    if (map.isEmpty())
        return;
    const quint8 flag = quint8(map.value(QStringLiteral("agentFlag")).toInt());
    if (!isAgentFlag(flag))
        return;
    op.setAgentFlag(fdf::ItemPayAgentFlag(flag));
    op.setProviderInn(map.value(QStringLiteral("providerInn")).toString());
    op.setProviderData(ProviderData(map.value(QStringLiteral("providerData")).toMap()));
    // Flags 16, 32 and 64 stop here with supplier data only; 1, 2, 4 and 8 go on to the agent
    // data. agentDataMap() draws the same line with "flag < 9".
    if (flag > 8)
        return;
    op.setAgentData(AgentData(map.value(QStringLiteral("agentData")).toMap()));
}

QVariantMap ReceiptItemTables::agentDataMap(const SimpleReceiptOperation &op)
{
    const int flag = int(op.agentFlag());
    if (!isAgentFlag(flag))
        return QVariantMap();
    QVariantMap map;
    map.insert(QStringLiteral("agentFlag"), flag);
    map.insert(QStringLiteral("providerInn"), op.providerInn().trimmed());
    // Missing data is written as the map of a default ProviderData, so the key is present for
    // every valid flag.
    map.insert(QStringLiteral("providerData"), op.providerData().value_or(ProviderData()).toMap());
    if (flag < 9)
        map.insert(QStringLiteral("agentData"), op.agentData().value_or(AgentData()).toMap());
    return map;
}

QVariantList ReceiptItemTables::industryPropsList(const QList<IndustryProperty> &props)
{
    QVariantList list;
    for (const IndustryProperty &prop : props)
        list << prop.toMap();
    return list;
}

// An entry that is not a map still yields an element, built from an empty map, so both lists have
// the same length.
QList<IndustryProperty> ReceiptItemTables::industryPropsFromList(const QVariantList &props)
{
    QList<IndustryProperty> list;
    for (const QVariant &prop : props)
        list << IndustryProperty(prop.toMap());
    return list;
}
