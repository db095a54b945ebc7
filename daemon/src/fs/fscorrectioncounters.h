#ifndef FSCORRECTIONCOUNTERS_H
#define FSCORRECTIONCOUNTERS_H

#include <QByteArray>
#include <QString>
#include <QVariantMap>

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
    const FsCorrectionOperationCounters &debit() const { return debit_; }
    void setDebit(const FsCorrectionOperationCounters &debit) { debit_ = debit; }
    const FsCorrectionOperationCounters &debitRefund() const { return debitRefund_; }
    void setDebitRefund(const FsCorrectionOperationCounters &c) { debitRefund_ = c; }
    const FsCorrectionOperationCounters &credit() const { return credit_; }
    void setCredit(const FsCorrectionOperationCounters &credit) { credit_ = credit; }
    const FsCorrectionOperationCounters &creditRefund() const { return creditRefund_; }
    void setCreditRefund(const FsCorrectionOperationCounters &c) { creditRefund_ = c; }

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
    FsCorrectionOperationCounters debit_;
    FsCorrectionOperationCounters debitRefund_;
    FsCorrectionOperationCounters credit_;
    FsCorrectionOperationCounters creditRefund_;
};

#endif // FSCORRECTIONCOUNTERS_H
