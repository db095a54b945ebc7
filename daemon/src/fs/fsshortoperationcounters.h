#ifndef FSSHORTOPERATIONCOUNTERS_H
#define FSSHORTOPERATIONCOUNTERS_H

#include <QMap>
#include <QString>
#include <QVariantMap>

#include "fs/tlv.h"
#include "utils/fixnumber.h"

// The storage's running totals of one operation kind: the number of documents and their sums by
// payment kind (total, cash, electronic, advance, credit, other consideration). Sums are in
// kopecks (multiplier 100) when they come from the storage.
class FsShortOperationCounters
{
public:
    // Fiscal-data tags of the fields.
    static constexpr quint16 TAG_COUNT = 1135;
    static constexpr quint16 TAG_CASH = 1136;
    static constexpr quint16 TAG_CARD = 1138;
    static constexpr quint16 TAG_PREPAY = 1218;
    static constexpr quint16 TAG_POSTPAY = 1219;
    static constexpr quint16 TAG_BARTER = 1220;
    static constexpr quint16 TAG_TOTAL_AMOUNT = 1201;

    FsShortOperationCounters();
    FsShortOperationCounters(const FsShortOperationCounters &other) = default;
    FsShortOperationCounters &operator=(const FsShortOperationCounters &other) = default;
    virtual ~FsShortOperationCounters();

    bool operator==(const FsShortOperationCounters &other) const;
    bool operator!=(const FsShortOperationCounters &other) const { return !(*this == other); }

    quint32 count() const { return count_; }
    void setCount(quint32 count) { count_ = count; }
    const FixNumber &totalAmount() const { return totalAmount_; }
    void setTotalAmount(const FixNumber &totalAmount) { totalAmount_ = totalAmount; }
    const FixNumber &cash() const { return cash_; }
    void setCash(const FixNumber &cash) { cash_ = cash; }
    const FixNumber &card() const { return card_; }
    void setCard(const FixNumber &card) { card_ = card; }
    const FixNumber &prepay() const { return prepay_; }
    void setPrepay(const FixNumber &prepay) { prepay_ = prepay; }
    const FixNumber &postpay() const { return postpay_; }
    void setPostpay(const FixNumber &postpay) { postpay_ = postpay; }
    const FixNumber &barter() const { return barter_; }
    void setBarter(const FixNumber &barter) { barter_ = barter; }

    // Count 0 and every sum's value 0; the multipliers stay.
    virtual void clear();
    // Sums in their map form {"rm", "value"}.
    virtual QVariantMap toMap() const;
    // Sums as text with the default locale's decimal point.
    virtual QVariantMap toExternalMap() const;
    // Table rows joined by "\n": the count, and the sums when the count is not 0.
    virtual QString toHtml() const;
    // Clears, then reads the keys of toMap(); a missing sum gives the number of an empty map.
    virtual void parseMap(const QVariantMap &map);
    // Clears, then reads the children of one counters record; tags not given stay 0.
    virtual bool parseTlv(const QMap<quint16, Tlv> &children);

    // One row of the counters tables: the label on the left, the value on the right.
    static QString htmlRow(const QString &label, const QString &value);

protected:
    // A sum child of a counters record: its variable-length value in kopecks.
    static FixNumber vlnAmount(const Tlv &tlv);

private:
    quint32 count_ = 0;
    FixNumber totalAmount_;
    FixNumber cash_;
    FixNumber card_;
    FixNumber prepay_;
    FixNumber postpay_;
    FixNumber barter_;
};

#endif // FSSHORTOPERATIONCOUNTERS_H
