#ifndef INN_H
#define INN_H

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

// A Russian taxpayer number: 10 digits for an organisation, 12 for a person. Kept trimmed; a
// text that begins with ten zeros is kept empty, so that an all-zero number means no number.
class Inn
{
public:
    Inn();
    explicit Inn(const QString &text);
    Inn(const Inn &other) = default;
    Inn(Inn &&other) noexcept = default;
    Inn &operator=(const Inn &other) = default;
    Inn &operator=(Inn &&other) noexcept = default;
    ~Inn() = default;

    void setValue(const QString &text);
    const QString &value() const { return value_; }
    bool isEmpty() const;

    bool operator==(const Inn &other) const { return value_ == other.value_; }
    bool operator!=(const Inn &other) const { return value_ != other.value_; }

    // 10 or 12 ASCII digits with correct check digits; an empty number passes only when
    // emptyAllowed.
    bool isValid(bool emptyAllowed) const;
    // 0 empty, 2 a valid 10-digit number, 1 a valid 12-digit number, -1 anything else.
    qint8 type() const;

    // A number only for a non-empty valid text.
    static std::optional<Inn> fromString(const QString &text);

    // The 12-byte field of fiscal-storage commands: "000000000000" for an empty number, ten
    // digits and two spaces, or twelve digits; an empty array for an invalid number.
    QByteArray toFsBytes() const;

private:
    bool checkDigits() const;

    QString value_;
};

Q_DECLARE_METATYPE(Inn)

#endif // INN_H
