#ifndef SIGNCOUNTERS_H
#define SIGNCOUNTERS_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>

#include "fs/tlv.h"

// The four blocks of one counter record, one per calculation sign: receipt ("приход", debit),
// its refund, expense ("расход", credit) and its refund. Block is one of the operation counter
// classes; the records hold one of these and hand out its blocks.
template<typename Block>
class SignCounters
{
public:
    // The children tags of the four blocks in a counters record.
    struct Tags
    {
        quint16 debit;
        quint16 debitRefund;
        quint16 credit;
        quint16 creditRefund;
    };

    Block debit;
    Block debitRefund;
    Block credit;
    Block creditRefund;

    bool operator==(const SignCounters &other) const
    {
        return debit == other.debit && debitRefund == other.debitRefund && credit == other.credit
               && creditRefund == other.creditRefund;
    }
    bool operator!=(const SignCounters &other) const { return !(*this == other); }

    void clear()
    {
        for (Block *block : blocks())
            block->clear();
    }

    // The blocks' maps under "debit", "debitRefund", "credit" and "creditRefund".
    void insertMaps(QVariantMap &map, bool external) const
    {
        const Block *const all[] = {&debit, &debitRefund, &credit, &creditRefund};
        for (int i = 0; i < 4; ++i)
            map.insert(keys()[i], external ? all[i]->toExternalMap() : all[i]->toMap());
    }

    void parseMap(const QVariantMap &map)
    {
        const auto all = blocks();
        for (int i = 0; i < 4; ++i)
            all[i]->parseMap(map.value(keys()[i]).toMap());
    }

    // Each block present among the children is read from the child's own children.
    void parseTlv(const QMap<quint16, Tlv> &children, const Tags &tags)
    {
        const quint16 order[] = {tags.debit, tags.debitRefund, tags.credit, tags.creditRefund};
        const auto all = blocks();
        for (int i = 0; i < 4; ++i) {
            if (children.contains(order[i]))
                all[i]->parseTlv(children.value(order[i]).toStlvMap());
        }
    }

    // The heading of each sign followed by its block's rows.
    QStringList htmlSections() const
    {
        static const QString headings[] = {
            QStringLiteral("ПРИХОД"),
            QStringLiteral("ВОЗВРАТ ПРИХОДА"),
            QStringLiteral("РАСХОД"),
            // Kept as the clients of the counters page know it.
            QStringLiteral("ВОЗВРАТ ВОЗВРАТ РАСХОДА"),
        };
        const Block *const all[] = {&debit, &debitRefund, &credit, &creditRefund};
        QStringList rows;
        for (int i = 0; i < 4; ++i)
            rows << headingRow(headings[i]) << all[i]->toHtml();
        return rows;
    }

    // A centred heading row of the counters tables.
    static QString headingRow(const QString &title)
    {
        return QStringLiteral("<tr><td align=\"center\" colspan=2>%1</td></tr>").arg(title);
    }

private:
    std::array<Block *, 4> blocks() { return {&debit, &debitRefund, &credit, &creditRefund}; }

    static const QString *keys()
    {
        static const QString names[] = {QStringLiteral("debit"), QStringLiteral("debitRefund"),
                                        QStringLiteral("credit"), QStringLiteral("creditRefund")};
        return names;
    }
};

#endif // SIGNCOUNTERS_H
