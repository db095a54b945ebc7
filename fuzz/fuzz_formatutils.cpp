// The number, date and byte-field readers that take texts from requests and bytes from the
// register.
#include "fuzzsupport.h"

#include "utils/formatutils.h"

#include <QVariantMap>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    const quint8 pick = fuzz::selector(input);
    const QByteArray body = fuzz::rest(input);
    const QString text = QString::fromUtf8(body);
    // Keeps the digit count within 0 to 11: a first byte of 12 gives 0 again, and 23 gives 11.
    const quint32 digits = pick % 12;

    CoreApiConst::ErrorCode error = CoreApiConst::Ok;
    const FixNumber number = FormatUtils::strToFixNumber(text, digits, &error);
    // The round trip holds only for accepted texts, so a refused one skips it. The null QChar
    // stands in for the second separator, and the same digit count must be used for both readings.
    if (error == CoreApiConst::Ok) {
        // A read number written out reads back the same.
        const FixNumber again =
            FormatUtils::strToFixNumber(number.toString(QLatin1Char('.'), QChar()), digits);
        // Both parts are compared, since equal values at different multipliers are different
        // numbers.
        if (again.value() != number.value() || again.multiplier() != number.multiplier())
            __builtin_trap();
    }
    FormatUtils::parseSumm(QStringLiteral("sum"), QVariantMap{{QStringLiteral("sum"), text}},
                           digits, &error);
    FormatUtils::strToDt(text);
    FormatUtils::removeLeadingGs(text);
    FormatUtils::rawLabelText(text);
    FormatUtils::toCp866Text(text);
    QString message;
    FormatUtils::checkString(text, pick, pick & 1, pick & 2, message);
    FormatUtils::checkEmail(text, pick, pick & 1, message);
    FormatUtils::checkPhone(text, pick, pick & 1, message);

    bool ok = false;
    // Zero is replaced by 1, so the byte readers below get multipliers from 1 to 255.
    const quint32 multiplier = pick == 0 ? 1 : pick;
    FormatUtils::bytesToFixNumber(body, multiplier, &ok);
    FormatUtils::bytesToFixNumber5(body, multiplier, &ok);
    FormatUtils::bytesToUInt32(body, &ok);
    FormatUtils::bytesToUInt16(body, &ok);
    return 0;
}
