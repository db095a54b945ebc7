#ifndef FSSHORTCOUNTERS_H
#define FSSHORTCOUNTERS_H

#include <QString>
#include <QVariantMap>

#include "fs/signcounters.h"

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
    const FsShortOperationCounters &debit() const { return blocks_.debit; }
    void setDebit(const FsShortOperationCounters &debit) { blocks_.debit = debit; }
    const FsShortOperationCounters &debitRefund() const { return blocks_.debitRefund; }
    void setDebitRefund(const FsShortOperationCounters &c) { blocks_.debitRefund = c; }
    const FsShortOperationCounters &credit() const { return blocks_.credit; }
    void setCredit(const FsShortOperationCounters &credit) { blocks_.credit = credit; }
    const FsShortOperationCounters &creditRefund() const { return blocks_.creditRefund; }
    void setCreditRefund(const FsShortOperationCounters &c) { blocks_.creditRefund = c; }

    // "НЕПЕРЕДАНО", "ЧЕКИ (БСО) КОРРЕКЦИИ", or empty for type 0.
    QString typeName() const;

    void clear();
    // Clears, then reads a record of tag 1158 or 1133; any other tag gives false and type 0.
    bool parseTlv(const Tlv &tlv);

    // The rows of the counters tables: a heading of the type's name, the count of receipts and,
    // when there are any, each calculation sign's rows.
    QString toHtml() const;
    QVariantMap toMap() const;
    // As toMap, without "type".
    QVariantMap toExternalMap() const;
    // Clears, then reads the keys of toMap().
    void parseMap(const QVariantMap &map);

private:
    QVariantMap countersMap(bool external) const;

    quint8 type_ = TYPE_NONE;
    quint32 count_ = 0;
    SignCounters<FsShortOperationCounters> blocks_;
};

#endif // FSSHORTCOUNTERS_H
