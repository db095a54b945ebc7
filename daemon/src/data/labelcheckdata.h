#ifndef LABELCHECKDATA_H
#define LABELCHECKDATA_H

#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "data/quantityfraction.h"
#include "fs/tlv.h"
#include "utils/fixnumber.h"
#include "utils/labelcode.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// What a label-check request and its result share about the checked item: the marking code,
// the mode of the check (tag 2102), the quantity (1023) with its measure unit (2108) or the
// fractional quantity (1291).
//
// Moving takes the optional members over and leaves the source without them; move assignment
// exchanges them. The mode is copied either way.
class LabelCheckItem
{
public:
    LabelCheckItem() = default;
    LabelCheckItem(const LabelCheckItem &other) = default;
    LabelCheckItem(LabelCheckItem &&other) noexcept;
    LabelCheckItem &operator=(const LabelCheckItem &other) = default;
    LabelCheckItem &operator=(LabelCheckItem &&other) noexcept;
    ~LabelCheckItem() = default;

    // Codes compare by their product codes only.
    bool operator==(const LabelCheckItem &other) const;
    bool operator!=(const LabelCheckItem &other) const;

    // The code, or an empty one when there is none.
    LabelCode labelCode() const;
    // A text that is blank once trimmed removes the code; any other text, untrimmed, is
    // recognised as a code (the recogniser drops one leading group separator itself).
    void setLabelText(const QString &text);
    // The text of "rawLabel", else of "label", without one leading group separator. Empty
    // with neither key.
    static QString labelTextOf(const QVariantMap &map);

    // Reads "mode", "quantity" (5 decimals), "unit" and "fraction" where present.
    void readMap(const QVariantMap &map);
    // Writes "rawLabel" for a valid code, "mode" when not 0, and "quantity", "unit" and
    // "fraction" when present. The quantity goes as its map form, or with quantityAsText as a
    // decimal text with a point.
    void writeMap(QVariantMap &map, bool quantityAsText) const;

    std::optional<LabelCode> label;
    quint8 mode = 0;
    std::optional<FixNumber> quantity;
    std::optional<fdf::ItemUnit> unit;
    std::optional<QuantityFraction> fraction;
    // The last map read held a quantity with more than five decimals that are not all zeros:
    // refused, never rounded.
    bool badQuantity = false;
};

// Request to check the marking code of one marked item before it goes into a receipt: the
// code, the planned status the check is to confirm (tag 2003), the item's quantity, and which
// failures of the check the checker may pass over.
class LabelCheckData
{
public:
    // Failures of the check that the checker passes over (bit 5: a step it leaves out). Bits 6
    // to 31 travel in the map form and mean nothing.
    enum LabelCheckFlag : quint32 {
        NoSkip = 0x00,
        SkipFsResult = 0x01, // the fiscal storage could not check the code
        SkipFsWrong = 0x02, // the storage's check is negative
        SkipNetworkError = 0x04, // the marking service cannot be reached or answers nothing
        SkipIfRequestError = 0x08, // the marking service reports the code incorrect
        SkipIsStatusError = 0x10, // the marking service reports the planned status incorrect
        SkipB5 = 0x20 // no request for the code is built by the storage
    };
    Q_DECLARE_FLAGS(LabelCheckFlags, LabelCheckFlag)

    static constexpr quint16 TAG_STATUS = 2003;
    static constexpr quint16 TAG_MODE = fdf::TAG_LABEL_MODE;
    static constexpr quint16 TAG_UNIT = fdf::TAG_ITEM_UNIT;
    static constexpr quint16 TAG_QUANTITY = fdf::TAG_QUANTITY;

    LabelCheckData();
    LabelCheckData(const LabelCheckData &other) = default;
    // Takes code, quantity, unit and fraction over; the source is left without them.
    LabelCheckData(LabelCheckData &&other) noexcept;
    // A copy with another planned status.
    LabelCheckData(const LabelCheckData &other, fdf::LabelProductStatus status);
    explicit LabelCheckData(const QVariantMap &map);
    LabelCheckData &operator=(const LabelCheckData &other) = default;
    // Exchanges the optional members of the two records, copies the others.
    LabelCheckData &operator=(LabelCheckData &&other) noexcept;
    ~LabelCheckData() = default;

    bool operator==(const LabelCheckData &other) const;
    bool operator!=(const LabelCheckData &other) const;

    void clean();

    LabelCode labelCode() const { return item_.labelCode(); }
    void setLabelCode(const std::optional<LabelCode> &label) { item_.label = label; }
    QString rawLabel() const { return labelCode().tradeMark(); }
    // Drops one leading group separator, then as LabelCheckItem::setLabelText.
    void setRawLabel(const QString &text);

    fdf::LabelProductStatus excpectedStatus() const { return excpectedStatus_; }
    void setExcpectedStatus(fdf::LabelProductStatus status) { excpectedStatus_ = status; }
    quint8 mode() const { return item_.mode; }
    void setMode(quint8 mode) { item_.mode = mode; }
    std::optional<FixNumber> quantity() const { return item_.quantity; }
    void setQuantity(std::optional<FixNumber> quantity) { item_.quantity = std::move(quantity); }
    std::optional<fdf::ItemUnit> unit() const { return item_.unit; }
    void setUnit(std::optional<fdf::ItemUnit> unit) { item_.unit = unit; }
    std::optional<QuantityFraction> fraction() const { return item_.fraction; }
    void setFraction(std::optional<QuantityFraction> fraction) { item_.fraction = fraction; }
    const LabelCheckFlags &checkFlags() const { return checkFlags_; }
    void setCheckFlags(const LabelCheckFlags &flags) { checkFlags_ = flags; }

    // The shared item part, for the check result.
    const LabelCheckItem &item() const { return item_; }

    // Code 53 for a missing or incomplete code, 1304 with the tag's message for a bad status,
    // unit, fraction or quantity. Logs nothing.
    bool isValid(CoreApiConst::ErrorCode &code, QString &message) const;
    bool isValid() const;

    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

    // Records 2003, 2102, 2108, then 1291 for a valid fraction or else 1023; empty for an
    // invalid request.
    Stlv toTlv() const;
    // Copies with the planned statuses to retry with when the marking service rejects the
    // planned one; empty for an invalid request.
    QList<LabelCheckData> statusAlternatives() const;

private:
    LabelCheckItem item_;
    fdf::LabelProductStatus excpectedStatus_ = fdf::LpsNone;
    LabelCheckFlags checkFlags_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LabelCheckData::LabelCheckFlags)

#endif // LABELCHECKDATA_H
