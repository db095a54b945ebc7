#ifndef FSTOTALCOUNTERS_H
#define FSTOTALCOUNTERS_H

#include <QString>
#include <QVariantMap>

#include "fs/signcounters.h"

#include "fs/fsoperationcounters.h"
#include "fs/fsshortcounters.h"
#include "fs/tlv.h"

// The totals a fiscal document carries: shift totals (tag 1194, type 0) or the fiscal
// storage's totals (tag 1157, type 1), per calculation sign, with the correction receipts.
class FsTotalCounters
{
public:
    static constexpr quint16 TAG_FS_TOTALS = 1157;
    static constexpr quint16 TAG_CYCLE_TOTALS = 1194;

    FsTotalCounters();
    FsTotalCounters(const FsTotalCounters &other) = default;
    FsTotalCounters &operator=(const FsTotalCounters &other) = default;
    ~FsTotalCounters() = default;

    bool operator==(const FsTotalCounters &other) const;
    bool operator!=(const FsTotalCounters &other) const { return !(*this == other); }

    quint8 type() const { return type_; }
    void setType(quint8 type) { type_ = type; }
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
    const FsShortCounters &corrections() const { return corrections_; }
    void setCorrections(const FsShortCounters &c) { corrections_ = c; }

    // "Счетчики итогов ФН" for the storage's totals, "Счетчики итогов смены" for a shift.
    QString typeName() const;

    void clear();
    // Clears, then reads a record of tag 1157 or 1194; any other tag gives false.
    bool parseTlv(const Tlv &tlv);

    // The totals as the counters pages show them: a titled table with the count of receipts,
    // each calculation sign's rows when there are receipts, then the corrections' rows.
    QString toHtml() const;
    QVariantMap toMap() const;
    // As toMap with the blocks in their external form, without "type".
    QVariantMap toExternalMap() const;
    // Clears, then reads the keys of toMap().
    void parseMap(const QVariantMap &map);

private:
    quint8 type_ = 0;
    quint32 count_ = 0;
    SignCounters<FsOperationCounters> blocks_;
    FsShortCounters corrections_;
};

#endif // FSTOTALCOUNTERS_H
