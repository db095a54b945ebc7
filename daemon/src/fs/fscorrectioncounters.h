#ifndef FSCORRECTIONCOUNTERS_H
#define FSCORRECTIONCOUNTERS_H

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "fs/signcounters.h"

#include "fs/fscorrectionoperationcounters.h"

// The correction-receipt part of the register's counters reply: the number of correction
// receipts and the totals per calculation sign.
class FsCorrectionCounters
{
public:
    // Size of the part in the register's counters reply.
    static constexpr int RAW_SIZE = 44;

    FsCorrectionCounters();
    FsCorrectionCounters(const FsCorrectionCounters &other) = default;
    FsCorrectionCounters &operator=(const FsCorrectionCounters &other) = default;
    ~FsCorrectionCounters() = default;

    bool operator==(const FsCorrectionCounters &other) const;
    bool operator!=(const FsCorrectionCounters &other) const { return !(*this == other); }

    quint32 count() const { return count_; }
    void setCount(quint32 count) { count_ = count; }
    const FsCorrectionOperationCounters &debit() const { return blocks_.debit; }
    void setDebit(const FsCorrectionOperationCounters &debit) { blocks_.debit = debit; }
    const FsCorrectionOperationCounters &debitRefund() const { return blocks_.debitRefund; }
    void setDebitRefund(const FsCorrectionOperationCounters &c) { blocks_.debitRefund = c; }
    const FsCorrectionOperationCounters &credit() const { return blocks_.credit; }
    void setCredit(const FsCorrectionOperationCounters &credit) { blocks_.credit = credit; }
    const FsCorrectionOperationCounters &creditRefund() const { return blocks_.creditRefund; }
    void setCreditRefund(const FsCorrectionOperationCounters &c) { blocks_.creditRefund = c; }

    void clear();
    // Clears, then reads the 44 bytes: count (4), then the 10-byte blocks of debit,
    // debitRefund, credit and creditRefund.
    bool setRawData(const QByteArray &data);

    QVariantMap toMap() const;
    QVariantMap toExternalMap() const;
    void parseMap(const QVariantMap &map);
    // The "ЧЕКИ КОРРЕКЦИИ" rows of the counters page, joined by "\n".
    QString toHtml() const;

private:
    quint32 count_ = 0;
    SignCounters<FsCorrectionOperationCounters> blocks_;
};

#endif // FSCORRECTIONCOUNTERS_H
