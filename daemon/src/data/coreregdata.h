#ifndef COREREGDATA_H
#define COREREGDATA_H

#include "data/incomingreg.h"

class Tlv;

#include <QString>
#include <QVariantMap>

// The registration parameters of the register as the fiscal storage keeps them: the fields of
// a registration request plus what the storage records about the register and the data
// format (tags 1013, 1190, 1209, 1189, 1188 and 1213).
class CoreRegData : public IncomingReg
{
public:
    // The FFD version codes that the maps carry; any other code reads as 0.
    enum FfdCode : quint8 {
        Ffd105 = 1,
        Ffd11 = 3,
        Ffd12 = 4
    };

    CoreRegData() = default;
    explicit CoreRegData(const IncomingReg &request);
    explicit CoreRegData(const QVariantMap &map);
    CoreRegData(const CoreRegData &other) = default;
    CoreRegData(CoreRegData &&other) noexcept = default;
    ~CoreRegData() override = default;

    CoreRegData &operator=(const CoreRegData &other) = default;
    CoreRegData &operator=(CoreRegData &&other) noexcept = default;

    bool operator==(const CoreRegData &other) const;
    bool operator!=(const CoreRegData &other) const { return !(*this == other); }

    // The request's internal map with the FFD codes as numbers.
    QVariantMap toMap() const override;
    // The request's external map with the FFD codes as version texts ("1.05", "1.1", "1.2").
    QVariantMap toExternalMap() const override;
    // Resets the whole object, then reads the keys of the internal map.
    void parseMap(const QVariantMap &map) override;
    void clean() override;

    // Serial, owner INN and registration number are given and the number matches the other two.
    virtual bool isValid() const;
    // The printable form; the parameters alone have none.
    virtual QString toHtml() const;
    // Takes one registration record into the field its tag names; false for a tag of none of
    // them.
    bool parseFromTlv(const Tlv &tlv);

    const QString &serial() const { return serial_; }
    void setSerial(const QString &serial) { serial_ = serial.trimmed(); }
    quint8 fsFfd() const { return fsFfd_; }
    void setFsFfd(quint8 ffd) { fsFfd_ = ffd; }
    quint8 ffd() const { return ffd_; }
    void setFfd(quint8 ffd) { ffd_ = ffd; }
    quint8 cashboxFfd() const { return cashboxFfd_; }
    void setCashboxFfd(quint8 ffd) { cashboxFfd_ = ffd; }
    const QString &registeredWithVersion() const { return registeredWithVersion_; }
    void setRegisteredWithVersion(const QString &version) { registeredWithVersion_ = version; }
    quint16 keysResource() const { return keysResource_; }
    void setKeysResource(quint16 resource) { keysResource_ = resource; }

    // "1.05", "1.1" or "1.2" for the codes 1, 3 and 4; an empty text for any other code.
    static QString ffdText(quint8 code);

    // An unsigned 32-bit number of the map, given as a number or as decimal text; 0 when the
    // key is missing or its value is no such number (negative, too large, not a number).
    static quint32 readUInt(const QVariantMap &map, const QString &key);

private:
    QString serial_;
    quint8 fsFfd_ = 0;
    quint8 ffd_ = 0;
    quint8 cashboxFfd_ = 0;
    QString registeredWithVersion_;
    quint16 keysResource_ = 0;
};

#endif // COREREGDATA_H
