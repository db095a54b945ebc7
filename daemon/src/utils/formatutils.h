#ifndef FORMATUTILS_H
#define FORMATUTILS_H

#include "data/coreapiconst.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

// Conversions shared by the records and workers: date-time texts of the service API, amounts
// in API parameters, the little-endian fields of register commands, the checks of texts the
// register prints, the cleaning of texts into what code page CP866 can carry, and map merging.
//
// Static operations only. An out-flag (bool *ok) may be null; when given it is set to false on
// entry and to true on success. Every operation may run on any thread.
class FormatUtils
{
public:
    FormatUtils();
    ~FormatUtils();

    // ---- Dates

    // ISO form with seconds and the offset of dt ("2024-03-05T14:07:09+03:00", "Z" for
    // offset 0). A null string for an invalid date-time.
    static QString dtToFullIsoStr(const QDateTime &dt);
    // Tries in turn: ISO with milliseconds, ISO, RFC 2822, Qt's text form,
    // "yyyyMMddThh:mm:ss", "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm". Invalid when none fits.
    static QDateTime strToDt(const QString &str);

    // ---- Little-endian unsigned fields of register commands

    // Exactly 6 bytes (48-bit value) at the given multiplier; otherwise value -1, ok false.
    static FixNumber bytesToFixNumber(const QByteArray &bytes, unsigned multiplier,
                                      bool *ok = nullptr);
    // Exactly 5 bytes (40-bit value).
    static FixNumber bytesToFixNumber5(const QByteArray &bytes, unsigned multiplier,
                                       bool *ok = nullptr);
    // The scaled value as 6 bytes for 0 <= value < 2^48, else empty; the multiplier is not
    // written.
    static QByteArray fixNumberToBytes6(const FixNumber &number, bool *ok = nullptr);
    // The scaled value as 5 bytes for 0 <= value < 2^40, else empty.
    static QByteArray fixNumberToBytes(const FixNumber &number, bool *ok = nullptr);
    static quint32 bytesToUInt32(const QByteArray &bytes, bool *ok = nullptr);
    static QByteArray uInt32ToBytes(quint32 value);
    static quint16 bytesToUInt16(const QByteArray &bytes, bool *ok = nullptr);
    static QByteArray uInt16ToBytes(quint16 value);

    // ---- Checks of texts the register prints. The error text is written on failure only; the
    // caller puts the name of the field in front of it.

    // The text survives a round trip through CP866 unchanged.
    static bool isCp866(const QString &text);
    static bool checkString(const QString &text, int maxLength, bool exactLength, bool allowEmpty,
                            QString &error);
    // checkString, then an "@" and a "." anywhere.
    static bool checkEmail(const QString &text, int maxLength, bool allowEmpty, QString &error);
    // checkString, a leading "+", and without "+-()" a decimal number above 0.
    static bool checkPhone(const QString &text, int maxLength, bool allowEmpty, QString &error);

    // ---- Codes and maps

    // Without one leading group separator (code 29).
    static QString removeLeadingGs(const QString &text);
    // A marking code as it goes into a map form: unchanged.
    static QString rawLabelText(const QString &text);
    // first plus the entries of second whose keys first lacks.
    static QVariantMap unitMaps(const QVariantMap &first, const QVariantMap &second);
    // Look-alike characters replaced or removed, then only what CP866 carries; any other
    // character becomes U+0000.
    static QString toCp866Text(const QString &text);

    // ---- Amounts. digits is the number of decimals wanted (2 for money, 5 for quantities).

    // What becomes of the decimals beyond digits: the daemon's own numbers are rounded to the
    // scale wanted; a sum a client sent is taken only when they are all zeros, since a rounded
    // one would be signed other than the client sent and showed it.
    enum EDroppedDigits {
        DroppedRounded,
        DroppedRefused
    };

    // params[key] as a decimal text (point or comma) or a FixNumber map form {"rm", "value"}.
    // The map form is taken only with a multiplier that is a power of ten (1 to 10^9) and a
    // whole scaled value (each a text or a JSON number, as wholeNumber reads them); it is read
    // at digits decimals through its decimal text, as a text would be (digits 0 keeps it as
    // given). A missing key (logged), a value of another type (a JSON number included), a bad
    // text or any other map gives error 2 and (100, 0); so does, with DroppedRefused, a value
    // whose decimals beyond digits are not all zeros.
    static FixNumber parseSumm(const QString &key, const QVariantMap &params, quint32 digits,
                               CoreApiConst::ErrorCode *error = nullptr,
                               EDroppedDigits dropped = DroppedRounded);
    // Accepts, once trimmed, an optional "-", digits and an optional point or comma followed
    // by digits (".5" too, and "12." as 12.00; a point alone is refused). More decimals than
    // digits are rounded half to even on the whole dropped part, or with DroppedRefused
    // refused unless they are all zeros. Anything else, or a value beyond 64 bits, gives error
    // 2 and (100, 0).
    static FixNumber strToFixNumber(const QString &text, quint32 digits,
                                    CoreApiConst::ErrorCode *error = nullptr,
                                    EDroppedDigits dropped = DroppedRounded);

    // A whole number as a request may carry it: a JSON integer, a JSON number without a
    // fraction below 2^53 in magnitude (so that it is the number sent), or a text of digits
    // with an optional "-" (blanks around it allowed) within 64 bits. Anything else (a
    // fraction, true or false, a text that is no number, null) gives false and leaves whole
    // as it was.
    static bool wholeNumber(const QVariant &value, qint64 &whole);
};

#endif // FORMATUTILS_H
