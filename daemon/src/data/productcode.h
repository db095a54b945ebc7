#ifndef PRODUCTCODE_H
#define PRODUCTCODE_H

#include "data/coreapiconst.h"

#include <QString>
#include <QVariantMap>

class Tlv;

// The code of a product as the fiscal data carry it in record 1163: one child record whose tag
// names the kind of code and whose value is the code text.
class ProductCode
{
public:
    // Kinds of code: the tags of the child record of 1163.
    enum Type : int {
        Unrecognized = 1300,
        Ean8 = 1301,
        Ean13 = 1302,
        Itf14 = 1303,
        Gs10 = 1304,
        Gs1M = 1305,
        ShortCode = 1306,
        Fur = 1307,
        Egais20 = 1308,
        Egais30 = 1309,
        F1 = 1320,
        F2 = 1321,
        F3 = 1322,
        F4 = 1323,
        F5 = 1324,
        F6 = 1325
    };

    static constexpr quint16 TAG = 1163;

    ProductCode();
    ProductCode(int type, const QString &data);
    explicit ProductCode(const QVariantMap &map);
    ProductCode(const ProductCode &other) = default;
    ProductCode(ProductCode &&other) noexcept = default;
    ProductCode &operator=(const ProductCode &other) = default;
    ProductCode &operator=(ProductCode &&other) noexcept = default;
    ~ProductCode() = default;

    bool operator==(const ProductCode &other) const;
    bool operator!=(const ProductCode &other) const;

    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    const QString &data() const { return data_; }
    // Stores the text cut down to what the storage's code page holds.
    void setData(const QString &data);

    bool isEmpty() const { return data_.isEmpty(); }
    void clean();

    bool isGsType() const;
    bool isMarkingType() const;

    bool isValid() const;
    bool isValid(CoreApiConst::ErrorCode &err, QString &msg) const;

    void parseMap(const QVariantMap &map);
    QVariantMap toMap() const;
    QVariantMap toExternalMap() const { return toMap(); }

    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    int type_ = Unrecognized;
    QString data_;
};

#endif // PRODUCTCODE_H
