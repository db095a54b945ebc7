#ifndef LABELCHECKRESULT_H
#define LABELCHECKRESULT_H

#include "data/fdfconstants.h"
#include "data/labelcheckdata.h"
#include "data/quantityfraction.h"
#include "fs/tlv.h"
#include "utils/fixnumber.h"
#include "utils/labelcode.h"

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QVariantMap>

#include <optional>

// The fiscal storage's verdict on a marking code, the first byte of its answer to the check
// (tag 2106).
enum CheckLabelFlag : quint32 {
    ClfNone = 0x00,
    ClfLabelChecked = 0x01, // the code was checked
    ClfLabelValid = 0x02, // the code is valid
    ClfStatusChecked = 0x04, // the planned status was checked
    ClfStatusValid = 0x08 // the planned status is as expected
};
Q_DECLARE_FLAGS(CheckLabelFlags, CheckLabelFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(CheckLabelFlags)

// Outcome of a label check: the request's item (code, mode, quantity, unit, fraction) and the
// planned status it was checked under, with what the fiscal storage reported after the marking
// service's answer (storage command B6): code type 2100, product id 2101, request result
// 2005, request code 2105, status 2109, request time 2114 and the verdict flags.
class LabelCheckResult
{
public:
    static constexpr quint16 TAG_REQ_RESULT = 2005;
    static constexpr quint16 TAG_LCT = 2100;
    static constexpr quint16 TAG_PRODUCT_ID = 2101;
    static constexpr quint16 TAG_MODE = fdf::TAG_LABEL_MODE;
    static constexpr quint16 TAG_REQ_CODE = 2105;
    static constexpr quint16 TAG_FLAGS = 2106;
    static constexpr quint16 TAG_STATUS = 2109;
    static constexpr quint16 TAG_REQ_DT = 2114;

    LabelCheckResult();
    // The request's item and planned status; the code is always present, an empty one when
    // the request has none.
    explicit LabelCheckResult(const LabelCheckData &request);
    explicit LabelCheckResult(const QVariantMap &map);
    LabelCheckResult(const LabelCheckResult &other) = default;
    // Takes the optional members and the request time over; the source is left without them.
    LabelCheckResult(LabelCheckResult &&other) noexcept;
    LabelCheckResult &operator=(const LabelCheckResult &other) = default;
    // Exchanges the optional members and the request times, copies the others.
    LabelCheckResult &operator=(LabelCheckResult &&other) noexcept;
    ~LabelCheckResult() = default;

    bool operator==(const LabelCheckResult &other) const;
    bool operator!=(const LabelCheckResult &other) const;

    // Every field at its default: status 2109 is 1 and the request result 5.
    void clean();

    LabelCode labelCode() const { return item_.labelCode(); }
    void setLabelCode(const std::optional<LabelCode> &label) { item_.label = label; }
    QString rawLabel() const { return labelCode().tradeMark(); }
    // A blank text removes the code, any other is recognised as one.
    void setRawLabel(const QString &text) { item_.setLabelText(text); }
    // Control code of tag 2115.
    QString calc2115() const { return labelCode().calc2115(); }

    fdf::LabelProductStatus actualStatus() const { return actualStatus_; }
    void setActualStatus(fdf::LabelProductStatus status) { actualStatus_ = status; }
    quint8 mode() const { return item_.mode; }
    void setMode(quint8 mode) { item_.mode = mode; }
    std::optional<FixNumber> quantity() const { return item_.quantity; }
    void setQuantity(std::optional<FixNumber> quantity) { item_.quantity = std::move(quantity); }
    std::optional<fdf::ItemUnit> unit() const { return item_.unit; }
    void setUnit(std::optional<fdf::ItemUnit> unit) { item_.unit = unit; }
    std::optional<QuantityFraction> fraction() const { return item_.fraction; }
    void setFraction(std::optional<QuantityFraction> fraction) { item_.fraction = fraction; }

    // The stored type, else the one derived from the code, else 0.
    fdf::LabelCodeType lct2100() const;
    void setLct2100(std::optional<fdf::LabelCodeType> lct) { lct2100_ = lct; }
    void setLct2100(fdf::LabelCodeType lct) { lct2100_ = lct; }
    // The stored id, else the product-code text of a code that carries one, else empty.
    QString productId() const;
    void setProductId(const std::optional<QString> &id) { productId_ = id; }
    void setProductId(const QString &id) { productId_ = id; }

    const CheckLabelFlags &clFlags() const { return clFlags_; }
    void setClFlags(const CheckLabelFlags &flags) { clFlags_ = flags; }
    const QDateTime &reqDt() const { return reqDt_; }
    void setReqDt(const QDateTime &dt) { reqDt_ = dt; }
    quint8 st2109() const { return st2109_; }
    void setSt2109(quint8 status) { st2109_ = status; }
    quint8 reqCode2105() const { return reqCode2105_; }
    void setReqCode2105(quint8 code) { reqCode2105_ = code; }
    const quint32 &reqResult() const { return reqResult_; }
    void setReqResult(const quint32 &result) { reqResult_ = result; }

    // Fills the result from the storage's answer to B6: its verdict byte and its records. The
    // whole answer is logged; records of unknown tags are logged and skipped.
    void parseB6(const CheckLabelFlags &flags, const Stlv &records);
    // Records 2114, 2106, 2109, 2105, 2005, sent with a marked receipt item.
    Stlv toTlv() const;

    // The quantity as its map form.
    QVariantMap toMap() const;
    // The quantity as a decimal text with a point.
    QVariantMap toExternalMap() const;
    void parseMap(const QVariantMap &map);

private:
    QVariantMap buildMap(bool quantityAsText) const;

    LabelCheckItem item_;
    fdf::LabelProductStatus actualStatus_ = fdf::LpsNone;
    std::optional<fdf::LabelCodeType> lct2100_;
    std::optional<QString> productId_;
    CheckLabelFlags clFlags_;
    QDateTime reqDt_;
    quint8 st2109_ = 1;
    quint8 reqCode2105_ = 0;
    quint32 reqResult_ = 5;
};

#endif // LABELCHECKRESULT_H
