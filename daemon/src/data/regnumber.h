#ifndef REGNUMBER_H
#define REGNUMBER_H

#include "utils/inn.h"

#include <QByteArray>
#include <QString>

// The register's registration number: 16 characters, a ten-character number followed by a
// six-digit check value. The check value is the CRC-16 (CCITT-FALSE) of 42 bytes: the ten
// characters, the owner's INN as 12 characters ("00" in front of a ten-digit one) and the
// register's serial number left-padded with "0" to 20 characters. A number is bound to the
// INN and the serial it must match.
class RegNumber
{
public:
    // A ten-digit part above this is replaced by a random one when generating.
    static constexpr quint64 MAX_NUMBER = 9999999999ULL;

    RegNumber();
    // Keeps the INN (trimmed) and the serial; the value is the 16-character form of regNumber,
    // or empty when regNumber does not match them.
    RegNumber(const QString &regNumber, const QString &serial, const QString &inn);
    // A new number with a random ten-digit part for the serial and INN.
    RegNumber(const QString &serial, const QString &inn);
    // A new number with the given ten-digit part; a part above MAX_NUMBER is drawn at random.
    RegNumber(const QString &serial, const QString &inn, quint64 number);
    RegNumber(const RegNumber &other) = default;
    RegNumber(RegNumber &&other) noexcept = default;
    RegNumber &operator=(const RegNumber &other) = default;
    RegNumber &operator=(RegNumber &&other) noexcept = default;
    ~RegNumber() = default;

    // The held value matches the held serial and INN.
    bool isValid() const;

    const QString &value() const { return value_; }
    const Inn &inn() const { return inn_; }
    const QString &serial() const { return serial_; }

    // Plain stores: nothing is checked or normalised.
    void setValue(const QString &value);
    void setInn(const QString &inn);
    void setSerial(const QString &serial);

    bool operator==(const RegNumber &other) const;
    bool operator!=(const RegNumber &other) const { return !(*this == other); }

    // Whether regNumber (7 to 16 characters, left-padded with "0" to 16) carries the check
    // value of serial and inn. The check value is compared on its low 16 bits.
    static bool check(const QString &regNumber, const QString &serial, const Inn &inn);

    // The 16-character form of regNumber when it matches this object's serial and INN, else an
    // empty text.
    QString normalized(const QString &regNumber) const;

    // A 16-character number for serial and inn with number as its ten-digit part (a random one
    // above MAX_NUMBER); an empty text when the INN is not valid.
    static QString generate(const QString &serial, const QString &inn, quint64 number);

    // The 20-byte field of the registration and storage-closing commands: the 16 characters
    // and four blanks; an empty array when the number does not match.
    QByteArray toFsBytes() const;

private:
    QString value_;
    Inn inn_;
    QString serial_;
};

#endif // REGNUMBER_H
