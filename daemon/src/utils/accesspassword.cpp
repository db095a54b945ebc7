/*
 * Accepts exactly eight hex digits, so a "0x" prefix, which toUInt would allow in base 16, gives
 * the fallback.
 */
#include "utils/accesspassword.h"

#include <QRegularExpression>

namespace accesspassword {

quint32 parseFallback(const QString &text)
{
    static const QRegularExpression hex8(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    const QString trimmed = text.trimmed();
    if (!hex8.match(trimmed).hasMatch())
        return DEFAULT_FALLBACK;
    return trimmed.toUInt(nullptr, 16);
}

} // namespace accesspassword
