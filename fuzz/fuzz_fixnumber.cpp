// FixNumber as requests give it: a decimal text at a multiplier, or the map form with its
// multiplier and value.
#include "fuzzsupport.h"

#include "utils/fixnumber.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    const quint8 pick = fuzz::selector(input);
    const QByteArray body = fuzz::rest(input);
    // The remainder by the array size, 7 here, keeps the index in range, and the list mixes in 0
    // and 7 beside the powers of ten. First byte 5 gives multiplier 0 and 6 gives 7.
    static const quint32 multipliers[] = {1, 10, 100, 1000, 100000, 0, 7};
    const quint32 multiplier = multipliers[pick % (sizeof(multipliers) / sizeof(*multipliers))];

    // The top bit alone chooses the map form, where the picked multiplier goes unused because the
    // map brings its own.
    if (pick & 0x80) {
        const QJsonDocument json = QJsonDocument::fromJson(body);
        const FixNumber fromMap(json.object().toVariantMap());
        fromMap.toString();
        fromMap.toMap();
        FixNumber other;
        other.fromMap(json.object().toVariantMap());
        other.toString(QLatin1Char(','), QLatin1Char(' '));
        return 0;
    }
    const QString text = QString::fromUtf8(body);
    const FixNumber parsed(multiplier, text);
    parsed.toString();
    parsed.toMap();
    FixNumber n(multiplier, qint64(0));
    n.fromString(text);
    // Runs on the object fromString has just changed, so it also meets leftover state.
    n.parseText(text);
    n.toString(QLatin1Char('.'), QChar());
    return 0;
}
