#ifndef LABELCODE_H
#define LABELCODE_H

#include "data/fdfconstants.h"
// The marking-code helpers live in utils/ but rest on the record data/productcode.
#include "data/productcode.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One marking code or product barcode as it was scanned or received, with what the recogniser
// made of it: the product code (kind and product-code text) and, for GS1 DataMatrix codes, the
// values of the application identifiers 91, 92 and 93.
class LabelCode
{
public:
    LabelCode();
    LabelCode(const QString &tradeMark, const ProductCode &productCode);
    LabelCode(const QString &tradeMark, const int &type, const QString &data);
    LabelCode(const LabelCode &other) = default;
    LabelCode(LabelCode &&other) noexcept = default;
    LabelCode &operator=(const LabelCode &other) = default;
    LabelCode &operator=(LabelCode &&other) noexcept = default;
    ~LabelCode() = default;

    // Two codes are equal when their product codes are; the code text and 91/92/93 do not count.
    bool operator==(const LabelCode &other) const;
    bool operator!=(const LabelCode &other) const;

    QString tradeMark() const { return tradeMark_; }
    void setTradeMark(const QString &tradeMark) { tradeMark_ = tradeMark; }
    ProductCode productCode() const { return productCode_; }
    void setProductCode(const ProductCode &productCode) { productCode_ = productCode; }
    int type() const { return productCode_.type(); }

    const QString &t91() const { return t91_; }
    void setT91(const QString &t91) { t91_ = t91; }
    const QString &t92() const { return t92_; }
    void setT92(const QString &t92) { t92_ = t92; }
    const QString &t93() const { return t93_; }
    void setT93(const QString &t93) { t93_ = t93; }

    void clean();

    QString typeName() const;
    // The code bytes for the fiscal storage: Latin-1 ("?" for anything else), trailing zero
    // bytes dropped.
    QByteArray rawBytes() const;
    // Offsets of the 91 and 92 elements (identifier included) in rawBytes; 0 when absent or
    // beyond what one byte holds.
    quint8 t91Offset() const;
    quint8 t92Offset() const;

    bool isValid() const;
    // A code of kind 1305 is complete with both 91 and 92 inside the code, or with a 93 value.
    bool isComplete() const;
    // The same readiness for the storage's check, searched in the code bytes.
    bool isCheckReady() const;

    bool isGs() const;
    bool isEncodedTradeMark() const;
    bool isKnownType() const;
    // The product code's data serves as the product identifier (tag 2101).
    bool hasProductId() const;

    fdf::LabelCodeType lct2100() const;
    // CRC-32 of the first 28 bytes of the decoded 92 value of 44 characters, else 0.
    quint32 tailCrc() const;
    // Control code of tag 2115: the CRC-32 of the code bytes modulo 10000, four digits.
    QString calc2115() const;
    qint64 toLongLong() const;
    QStringList identifiers() const;
    // The amount encoded in a short code's last four characters.
    FixNumber shortCodeAmount(bool *ok = nullptr) const;
    static FixNumber decodeBase80(const QByteArray &data);

    QVariantMap toMap() const;
    QVariantMap toExternalMap() const;
    void parseMap(const QVariantMap &map);

private:
    // Position of the identifier followed by the value in rawBytes, -1 when absent.
    int elementIndex(const char *identifier, const QString &value) const;
    quint8 elementOffset(const char *identifier, const QString &value) const;

    QString tradeMark_;
    ProductCode productCode_;
    QString t91_;
    QString t92_;
    QString t93_;
};

#endif // LABELCODE_H
