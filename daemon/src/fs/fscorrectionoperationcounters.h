#ifndef FSCORRECTIONOPERATIONCOUNTERS_H
#define FSCORRECTIONOPERATIONCOUNTERS_H

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "utils/fixnumber.h"

// The totals of one kind of correction receipt in the register's counters reply: the number of
// documents and their total sum (kopecks).
class FsCorrectionOperationCounters
{
public:
    // Size of the block in the register's counters reply.
    static constexpr int RAW_SIZE = 10;

    FsCorrectionOperationCounters();
    FsCorrectionOperationCounters(const FsCorrectionOperationCounters &other) = default;
    FsCorrectionOperationCounters &operator=(const FsCorrectionOperationCounters &other) = default;
    ~FsCorrectionOperationCounters() = default;

    bool operator==(const FsCorrectionOperationCounters &other) const;
    bool operator!=(const FsCorrectionOperationCounters &other) const { return !(*this == other); }

    quint32 count() const { return count_; }
    void setCount(quint32 count) { count_ = count; }
    const FixNumber &amount() const { return amount_; }
    void setAmount(const FixNumber &amount) { amount_ = amount; }

    // Count 0 and the amount's value 0.
    void clear();
    QVariantMap toMap() const;
    // The amount as text.
    QVariantMap toExternalMap() const;
    // Table rows joined by "\n".
    QString toHtml() const;
    // Reads "count" and "amount" (a sum, 2 decimals); nothing is cleared first.
    void parseMap(const QVariantMap &map);
    // Clears, then reads the 10-byte block: count (4), amount (6), little-endian.
    bool setRawData(const QByteArray &data);

private:
    quint32 count_ = 0;
    FixNumber amount_;
};

#endif // FSCORRECTIONOPERATIONCOUNTERS_H
