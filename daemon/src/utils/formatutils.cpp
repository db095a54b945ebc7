/*
 * Converts and checks the values that pass between client parameters and the register: dates,
 * little-endian byte fields, CP866 text and sums of money. Byte fields go through readUnsigned and
 * writeUnsigned, which fix the byte order in one place. A sum enters through parseSumm, which
 * accepts a text or a map form and leads both to strToFixNumber, where the digits are kept,
 * rounded by roundOnDropped and checked against the 64-bit range. Failures are reported through a
 * flag, an error code or a message set by the call, so callers have to look at these and not at
 * the returned value alone.
 */
#include "utils/formatutils.h"

#include "utils/cp866.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QDebug>
#include <QPair>
#include <QRegularExpression>
#include <QTextCodec>
#include <QVector>

#include <limits>

namespace {

using CoreApiConst::ErrorCode;

constexpr int SIZE_FIX_NUMBER6 = 6;
constexpr int SIZE_FIX_NUMBER5 = 5;

// 10^9 is the largest power of ten a 32-bit multiplier holds.
constexpr quint32 MAX_DIGITS = 9;

constexpr QChar GROUP_SEPARATOR(29);

// The keys of the FixNumber map form.
const QString KEY_RM = QStringLiteral("rm");
const QString KEY_VALUE = QStringLiteral("value");

void setOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
}

void setError(ErrorCode *error, ErrorCode value)
{
    if (error)
        *error = value;
}

// An unsigned little-endian field of exactly `size` bytes (at most 8).
bool readUnsigned(const QByteArray &bytes, int size, quint64 *value)
{
    *value = 0;
    // A length mismatch is refused, not padded or cut, and leaves *value at 0.
    if (bytes.size() != size)
        return false;
    // Starts at the last byte, the most significant one: bytes 34 12 (hex) give 0x1234. The quint8
    // cast keeps a byte above 0x7F from being sign-extended over the higher bits.
    for (int i = size - 1; i >= 0; --i)
        *value = (*value << 8) | quint8(bytes.at(i));
    return true;
}

QByteArray writeUnsigned(quint64 value, int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

// An unsigned field of exactly the size of T.
template<typename T>
T readInteger(const QByteArray &bytes, bool *ok)
{
    quint64 value = 0;
    setOk(ok, readUnsigned(bytes, int(sizeof(T)), &value));
    return T(value);
}

// A failed read gives -1 at the multiplier. A field of five or six bytes cannot produce a negative
// value, so -1 never stands for a good one.
FixNumber readFixNumber(const QByteArray &bytes, int size, unsigned multiplier, bool *ok)
{
    quint64 value = 0;
    const bool read = readUnsigned(bytes, size, &value);
    setOk(ok, read);
    return FixNumber(multiplier, read ? qint64(value) : qint64(-1));
}

QByteArray writeFixNumber(const FixNumber &number, int size, bool *ok)
{
    const qint64 value = number.value();
    // Negative values have no form in these unsigned fields. The bound for five bytes is 2^40, so
    // 1099511627775 is the largest value that fits. The shift needs a size below 8. The multiplier
    // is not written: whoever reads the field has to supply the same one.
    const bool fits = value >= 0 && quint64(value) < (quint64(1) << (8 * size));
    setOk(ok, fits);
    return fits ? writeUnsigned(quint64(value), size) : QByteArray();
}

// Characters that look like printable ones but that the register cannot print, with what
// stands in for them (nothing, for the invisible ones).
const QVector<QPair<QChar, QString>> &lookAlikes()
{
    // Built once, on first use. No replacement text contains a character from the left column, so
    // the order of the entries does not affect the result.
    static const QVector<QPair<QChar, QString>> table = [] {
        const QString none;
        const QString space = QStringLiteral(" ");
        const QString semicolon = QStringLiteral(";");
        const QString quote = QStringLiteral("\"");
        const QString minus = QStringLiteral("-");
        return QVector<QPair<QChar, QString>>{
            {QChar(0xFEFF), none},
            {QChar(0xFFEF), none},
            {QChar(0x200B), none},
            {QChar(0x200D), none},
            {QChar(0x202D), none},
            {QChar(0x202E), none},
            {QChar(0x00A0), space},
            {QChar(0x00AD), space},
            {QChar(0x2060), space},
            {QChar(0x1680), space},
            {QChar(0x037E), semicolon},
            {QChar(0xA4FC), semicolon},
            {QChar(0xA4F8), QStringLiteral(".")},
            {QChar(0xA4F9), QStringLiteral(",")},
            {QChar(0x00AB), quote},
            {QChar(0x00BB), quote},
            {QChar(0x3003), quote},
            {QChar(0x030F), quote},
            {QChar(0x030B), quote},
            {QChar(0x02DD), quote},
            {QChar(0x1FCE), quote},
            {QChar(0x2212), minus},
            {QChar(0x2010), minus},
            {QChar(0x2F00), minus},
            {QChar(0x0304), minus},
            {QChar(0x00AF), minus},
            {QChar(0x02C9), minus},
            {QChar(0x058A), minus},
        };
    }();
    return table;
}

// Rounds the magnitude kept of a decimal text on the digits dropped after it: above one half
// up, below down, exactly one half to the even neighbour. False when the magnitude overflows.
bool roundOnDropped(quint64 *magnitude, const QString &dropped)
{
    // The caller passes decimal digits only, which lets the first one be compared as a character.
    // With 125 kept, "5" gives 126 since 125 is odd; with 124 kept, "5" leaves 124 but "5001"
    // gives 125.
    if (dropped.isEmpty())
        return true;
    const QChar first = dropped.at(0);
    bool up = first > QLatin1Char('5');
    if (first == QLatin1Char('5')) {
        const bool aboveHalf = dropped.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        up = aboveHalf || (*magnitude & 1) != 0;
    }
    if (!up)
        return true;
    if (*magnitude == std::numeric_limits<quint64>::max())
        return false;
    ++*magnitude;
    return true;
}

// A FixNumber map form as a client may send it: a multiplier that is a power of ten a 32-bit
// multiplier holds and a whole scaled value. Any other multiplier (0, 20, 99, 300), or a value
// that is no whole number, would be signed at another scale or as another sum than sent.
bool readMapForm(const QVariantMap &map, FixNumber &n)
{
    qint64 multiplier = 0;
    qint64 value = 0;
    if (!FormatUtils::wholeNumber(map.value(KEY_RM), multiplier)
        || !FormatUtils::wholeNumber(map.value(KEY_VALUE), value))
        return false;
    qint64 power = 1;
    // Tries 1, 10, 100 and so on up to 10^9, so the narrowing to quint32 loses nothing. n is
    // written only on a match.
    for (quint32 k = 0; k <= MAX_DIGITS; ++k, power *= 10) {
        if (multiplier == power) {
            n = FixNumber(quint32(power), value);
            return true;
        }
    }
    return false;
}

} // namespace

FormatUtils::FormatUtils() = default;

FormatUtils::~FormatUtils() = default;

QString FormatUtils::dtToFullIsoStr(const QDateTime &dt)
{
    if (!dt.isValid())
        return QString();
    // The RFC 2822 form carries seconds and the offset only: the round trip drops the
    // milliseconds and fixes the offset the date-time had.
    const QDateTime fixed = QDateTime::fromString(dt.toString(Qt::RFC2822Date), Qt::RFC2822Date);
    if (!fixed.isValid())
        return QString();
    return fixed.toString(Qt::ISODate);
}

// The first format that yields a valid date-time wins, the standard ones before the custom ones.
// If none fits, the result is an invalid date-time, as it is for an empty text.
QDateTime FormatUtils::strToDt(const QString &str)
{
    if (str.isEmpty())
        return QDateTime();
    static const Qt::DateFormat standard[] = {Qt::ISODateWithMs, Qt::ISODate, Qt::RFC2822Date,
                                              Qt::TextDate};
    static const QString custom[] = {QStringLiteral("yyyyMMdd'T'hh:mm:ss"),
                                     QStringLiteral("dd.MM.yyyy hh:mm:ss"),
                                     QStringLiteral("dd.MM.yyyy hh:mm")};
    QDateTime dt;
    for (const Qt::DateFormat format : standard) {
        dt = QDateTime::fromString(str, format);
        if (!dt.isValid())
            continue;
        // Qt's RFC 2822 reader also takes texts without a zone, Qt's own text form among them,
        // and gives them offset 0. A text without a zone is local time here, as in every other
        // form.
        static const QRegularExpression offset(QStringLiteral("[+-]\\d{4}\\s*$"));
        // The sign is part of the pattern, so a year at the end of the text, such as 2024, is not
        // taken for an offset, while +0300 is.
        if (format == Qt::RFC2822Date && !offset.match(str).hasMatch())
            return QDateTime(dt.date(), dt.time(), Qt::LocalTime);
        return dt;
    }
    for (const QString &format : custom) {
        dt = QDateTime::fromString(str, format);
        if (dt.isValid())
            return dt;
    }
    return dt;
}

// This reads six bytes, while fixNumberToBytes writes five. The matching pairs are
// bytesToFixNumber with fixNumberToBytes6, and bytesToFixNumber5 with fixNumberToBytes.
FixNumber FormatUtils::bytesToFixNumber(const QByteArray &bytes, unsigned multiplier, bool *ok)
{
    return readFixNumber(bytes, SIZE_FIX_NUMBER6, multiplier, ok);
}

FixNumber FormatUtils::bytesToFixNumber5(const QByteArray &bytes, unsigned multiplier, bool *ok)
{
    return readFixNumber(bytes, SIZE_FIX_NUMBER5, multiplier, ok);
}

QByteArray FormatUtils::fixNumberToBytes6(const FixNumber &number, bool *ok)
{
    return writeFixNumber(number, SIZE_FIX_NUMBER6, ok);
}

QByteArray FormatUtils::fixNumberToBytes(const FixNumber &number, bool *ok)
{
    return writeFixNumber(number, SIZE_FIX_NUMBER5, ok);
}

quint32 FormatUtils::bytesToUInt32(const QByteArray &bytes, bool *ok)
{
    return readInteger<quint32>(bytes, ok);
}

QByteArray FormatUtils::uInt32ToBytes(quint32 value)
{
    return writeUnsigned(value, int(sizeof(value)));
}

quint16 FormatUtils::bytesToUInt16(const QByteArray &bytes, bool *ok)
{
    return readInteger<quint16>(bytes, ok);
}

QByteArray FormatUtils::uInt16ToBytes(quint16 value)
{
    return writeUnsigned(value, int(sizeof(value)));
}

// A character that CP866 lacks does not come back as itself from the round trip, so the texts
// differ. Without a codec every text is refused.
bool FormatUtils::isCp866(const QString &text)
{
    QTextCodec *codec = cp866::codec();
    return codec && codec->toUnicode(codec->fromUnicode(text)) == text;
}

// The messages begin with a space and have no subject, so the field's name belongs in front of
// them. error is written only on failure. An empty text is settled first: with allowEmpty it
// passes even when an exact length is asked for.
bool FormatUtils::checkString(const QString &text, int maxLength, bool exactLength, bool allowEmpty,
                              QString &error)
{
    if (text.isEmpty()) {
        if (allowEmpty)
            return true;
        error = QStringLiteral(" не может быть пустым");
        return false;
    }
    if (text.size() > maxLength) {
        error = QStringLiteral(" не может содержать больше %1 символов").arg(maxLength);
        return false;
    }
    // Longer texts are already refused above, so this test for shorter ones completes the check
    // for equality.
    if (exactLength && text.size() < maxLength) {
        // The "c" of the last word is the Latin letter: clients match the text as it stands.
        error = QStringLiteral(" должно содержать в точности %1 cимволов").arg(maxLength);
        return false;
    }
    if (!isCp866(text)) {
        error = QStringLiteral(" содержит недопустимые символы.");
        return false;
    }
    return true;
}

bool FormatUtils::checkEmail(const QString &text, int maxLength, bool allowEmpty, QString &error)
{
    if (!checkString(text, maxLength, false, allowEmpty, error))
        return false;
    // An empty text gets this far only when allowEmpty let it through checkString.
    if (text.isEmpty())
        return true;
    if (!text.contains(QLatin1Char('@')) || !text.contains(QLatin1Char('.'))) {
        error = QStringLiteral(" имеет некорректный формат");
        return false;
    }
    return true;
}

bool FormatUtils::checkPhone(const QString &text, int maxLength, bool allowEmpty, QString &error)
{
    if (text.isEmpty() && allowEmpty)
        return true;
    if (!checkString(text, maxLength, false, allowEmpty, error))
        return false;
    if (!text.startsWith(QLatin1Char('+'))) {
        error = QStringLiteral(" должен начинаться с '+'");
        return false;
    }
    static const QRegularExpression punctuation(QStringLiteral("[+\\-()]"));
    // Works on a copy, so the message below can show the text as it was given. "+7(000)000-00-00"
    // becomes 70000000000. A space between digits is not removed and makes the conversion fail, as
    // does any letter.
    const QString digits = QString(text).remove(punctuation).trimmed();
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    if (digits.isEmpty() || !ok || number <= 0) {
        error = QStringLiteral(" имеет некорректное значение ") + text;
        return false;
    }
    return true;
}

// Takes off one separator at most; those further inside the text stay, since they divide its
// fields.
QString FormatUtils::removeLeadingGs(const QString &text)
{
    return text.startsWith(GROUP_SEPARATOR) ? text.mid(1) : text;
}

QString FormatUtils::rawLabelText(const QString &text)
{
    return text;
}

// On a key present in both maps the value of first stays: {a: 1} with {a: 2, b: 3} gives {a: 1, b:
// 3}.
QVariantMap FormatUtils::unitMaps(const QVariantMap &first, const QVariantMap &second)
{
    QVariantMap result = first;
    for (auto it = second.cbegin(); it != second.cend(); ++it) {
        if (!result.contains(it.key()))
            result.insert(it.key(), it.value());
    }
    return result;
}

QString FormatUtils::toCp866Text(const QString &text)
{
    QString cleaned = text;
    for (const auto &entry : lookAlikes())
        cleaned.replace(entry.first, entry.second);
    QTextCodec *codec = cp866::codec();
    if (!codec)
        return cleaned;
    // Asks the codec for a null in place of a character it cannot encode, so that a loss is not
    // mistaken for a question mark that was in the text.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QByteArray bytes = codec->fromUnicode(cleaned.constData(), int(cleaned.size()), &state);
    return codec->toUnicode(bytes);
}

// On failure the result is a default FixNumber, which is zero at multiplier 100 and looks like a
// real sum of 0.00; only error tells them apart. With digits 0 a map form keeps its own
// multiplier, while a text is brought to a whole number.
FixNumber FormatUtils::parseSumm(const QString &key, const QVariantMap &params, quint32 digits,
                                 CoreApiConst::ErrorCode *error, EDroppedDigits dropped)
{
    setError(error, CoreApiConst::Ok);
    const auto it = params.constFind(key);
    if (it == params.cend()) {
        qWarning().noquote() << "No amount" << key << "in the parameters"
                             << logvariant(logSafe(params));
        setError(error, CoreApiConst::ErrBadSumFormat);
        return FixNumber();
    }
    const QVariant &value = it.value();
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        FixNumber n;
        if (!readMapForm(value.toMap(), n)) {
            setError(error, CoreApiConst::ErrBadSumFormat);
            return FixNumber();
        }
        if (digits == 0)
            return n;
        // The scale asked for is reached through the text, as a text sum is read: exact when
        // finer, and when coarser rounded or refused as dropped says.
        return strToFixNumber(n.toString(QLatin1Char('.'), QChar()), digits, error, dropped);
    }
    // As an example of both routes, the text "1.255" and the map with rm 1000 and value 1255 each
    // arrive as "1.255"; at two digits they give 1.26, or an error under DroppedRefused.
    case QMetaType::QString:
        return strToFixNumber(value.toString(), digits, error, dropped);
    default:
        // A JSON number included: a double cannot carry an amount exactly.
        setError(error, CoreApiConst::ErrBadSumFormat);
        return FixNumber();
    }
}

// whole is written only when the result is true. Types not listed, a boolean among them, are
// refused.
bool FormatUtils::wholeNumber(const QVariant &value, qint64 &whole)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        whole = value.toLongLong();
        return true;
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        whole = qint64(number);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Beyond 2^53 a double may already be another integer than the one written.
        constexpr double EXACT_LIMIT = 9007199254740992.0;
        const double number = value.toDouble();
        // The range is tested first because casting a double outside it to qint64 could be
        // undefined. Written as a negated condition, it also refuses NaN, for which both
        // comparisons are false. 1000.0 passes, 1.5 does not.
        if (!(number > -EXACT_LIMIT && number < EXACT_LIMIT) || number != double(qint64(number)))
            return false;
        whole = qint64(number);
        return true;
    }
    case QMetaType::QString: {
        static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]+")));
        const QString text = value.toString().trimmed();
        if (!pattern.match(text).hasMatch())
            return false;
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // The pattern admits any number of digits, so a value beyond 64 bits is caught here.
        if (!ok)
            return false;
        whole = number;
        return true;
    }
    default:
        return false;
    }
}

FixNumber FormatUtils::strToFixNumber(const QString &text, quint32 digits,
                                      CoreApiConst::ErrorCode *error, EDroppedDigits dropped)
{
    // The error is set in advance and cleared only at the end, so each early return reports a bad
    // sum.
    setError(error, CoreApiConst::ErrBadSumFormat);
    const FixNumber failed;
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(-?)([0-9]*)(?:[.,]([0-9]*))?")));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    // setDigits ignores a count above nine, which would leave the result at its default
    // multiplier, so such a count is refused here.
    if (!match.hasMatch() || digits > MAX_DIGITS)
        return failed;
    const bool negative = !match.captured(1).isEmpty();
    const QString integer = match.captured(2);
    const QString fraction = match.captured(3);
    // Every part of the pattern is optional, so "", "-" and "." match it too and are turned away
    // here.
    if (integer.isEmpty() && fraction.isEmpty())
        return failed;
    static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
    // Only nonzero digits count as a loss: at two digits "1.250" is still accepted, "1.255" is
    // not.
    if (dropped == DroppedRefused && fraction.mid(int(digits)).contains(nonZero))
        return failed;

    // The digits are taken exactly, without passing through a double.
    const QString kept = fraction.left(int(digits)).leftJustified(int(digits), QLatin1Char('0'));
    const QString scaled = integer + kept;
    // Nothing is left to convert when the integer part is missing and digits is 0. For ".7" the
    // magnitude starts at 0 and the dropped 7 then rounds it up to 1.
    bool ok = scaled.isEmpty();
    quint64 magnitude = ok ? 0 : scaled.toULongLong(&ok);
    if (!ok || !roundOnDropped(&magnitude, fraction.mid(int(digits))))
        return failed;
    // Checked after rounding, which may itself push the magnitude past the limit. A negative sum
    // may reach 2^63, one more than a positive one.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return failed;

    FixNumber result;
    result.setDigits(int(digits));
    // Negated as unsigned so that 2^63 does not overflow. "-1.245" at two digits keeps 124, the
    // dropped 5 leaves the even 124, and the value is -124.
    result.setValue(negative ? qint64(0 - magnitude) : qint64(magnitude));
    setError(error, CoreApiConst::Ok);
    return result;
}
