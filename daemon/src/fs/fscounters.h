#ifndef FSCOUNTERS_H
#define FSCOUNTERS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "fs/signcounters.h"

#include "fs/fscorrectioncounters.h"
#include "fs/fsoperationcounters.h"

// The register's answer to its counters command 0x36: the counters of the current shift
// (type 0) or the fiscal storage's totals (any other type), per calculation sign, with the
// correction receipts. cycle is the shift number, or the number of shifts for the totals.
class FsCounters
{
public:
    // Size of the reply's data.
    static constexpr int RAW_SIZE = 354;

    FsCounters();
    FsCounters(const FsCounters &other) = default;
    FsCounters &operator=(const FsCounters &other) = default;
    ~FsCounters() = default;

    bool operator==(const FsCounters &other) const;
    bool operator!=(const FsCounters &other) const { return !(*this == other); }

    quint8 type() const { return type_; }
    void setType(quint8 type) { type_ = type; }
    quint16 cycle() const { return cycle_; }
    void setCycle(quint16 cycle) { cycle_ = cycle; }
    quint32 count() const { return count_; }
    void setCount(quint32 count) { count_ = count; }
    const FsOperationCounters &debit() const { return blocks_.debit; }
    void setDebit(const FsOperationCounters &debit) { blocks_.debit = debit; }
    const FsOperationCounters &debitRefund() const { return blocks_.debitRefund; }
    void setDebitRefund(const FsOperationCounters &c) { blocks_.debitRefund = c; }
    const FsOperationCounters &credit() const { return blocks_.credit; }
    void setCredit(const FsOperationCounters &credit) { blocks_.credit = credit; }
    const FsOperationCounters &creditRefund() const { return blocks_.creditRefund; }
    void setCreditRefund(const FsOperationCounters &c) { blocks_.creditRefund = c; }
    const FsCorrectionCounters &corrections() const { return corrections_; }
    void setCorrections(const FsCorrectionCounters &c) { corrections_ = c; }

    // "Счетчики итогов ФН" for the totals, "Счетчики итогов смены" for a shift.
    QString typeName() const { return typeTitle(type_); }
    static QString typeTitle(quint8 type);

    void clear();
    // Stores the type, then reads the 354 bytes: cycle (2), count (4), the four 76-byte blocks
    // and the 44-byte corrections. Any other size leaves everything but the type as it was.
    bool setRawData(const QByteArray &data, quint8 type);

    QVariantMap toMap() const;
    // "type" as "fs" or "cycle"; the blocks in their external form.
    QVariantMap toExternalMap() const;
    // The map of the shift counters answer; the same as toExternalMap().
    QVariantMap toCycleMap() const;
    // Every field from its key; nothing is cleared first.
    void parseMap(const QVariantMap &map);
    // The counters page.
    QString toHtml() const;

private:
    quint8 type_ = 0;
    quint16 cycle_ = 0;
    quint32 count_ = 0;
    SignCounters<FsOperationCounters> blocks_;
    FsCorrectionCounters corrections_;
};

#endif // FSCOUNTERS_H
