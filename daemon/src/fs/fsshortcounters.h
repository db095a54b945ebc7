#ifndef FSSHORTCOUNTERS_H
#define FSSHORTCOUNTERS_H

#include <QString>
#include <QVariantMap>

#include "fs/fsshortoperationcounters.h"
#include "fs/tlv.h"

// Short totals per calculation sign as a fiscal document carries them: the counters of
// documents not sent to the operator (tag 1158, type 1) or of correction receipts and forms
// (tag 1133, type 2).
class FsShortCounters
{
public:
    enum Type : quint8 {
        TYPE_NONE = 0,
        TYPE_NOT_SENT = 1,
        TYPE_CORRECTIONS = 2
    };

    static constexpr quint16 TAG_NOT_SENT = 1158;
    static constexpr quint16 TAG_CORRECTIONS = 1133;

    FsShortCounters();
    FsShortCounters(const FsShortCounters &other) = default;
    FsShortCounters &operator=(const FsShortCounters &other) = default;
    ~FsShortCounters() = default;

    bool operator==(const FsShortCounters &other) const;
    bool operator!=(const FsShortCounters &other) const { return !(*this == other); }

    quint8 type() const { return type_; }
    void setType(quint8 type) { type_ = type; }
    quint32 count() const { return count_; }
    void setCount(quint32 count) { count_ = count; }
    const FsShortOperationCounters &debit() const { return debit_; }
    void setDebit(const FsShortOperationCounters &debit) { debit_ = debit; }
    const FsShortOperationCounters &debitRefund() const { return debitRefund_; }
    void setDebitRefund(const FsShortOperationCounters &c) { debitRefund_ = c; }
    const FsShortOperationCounters &credit() const { return credit_; }
    void setCredit(const FsShortOperationCounters &credit) { credit_ = credit; }
    const FsShortOperationCounters &creditRefund() const { return creditRefund_; }
    void setCreditRefund(const FsShortOperationCounters &c) { creditRefund_ = c; }

    // "НЕПЕРЕДАНО", "ЧЕКИ (БСО) КОРРЕКЦИИ", or empty for type 0.
    QString typeName() const;

    void clear();
    // Clears, then reads a record of tag 1158 or 1133; any other tag gives false and type 0.
    bool parseTlv(const Tlv &tlv);

    QVariantMap toMap() const;
    // As toMap, without "type".
    QVariantMap toExternalMap() const;
    // Clears, then reads the keys of toMap().
    void parseMap(const QVariantMap &map);

private:
    QVariantMap countersMap(bool external) const;

    quint8 type_ = TYPE_NONE;
    quint32 count_ = 0;
    FsShortOperationCounters debit_;
    FsShortOperationCounters debitRefund_;
    FsShortOperationCounters credit_;
    FsShortOperationCounters creditRefund_;
};

#endif // FSSHORTCOUNTERS_H
