#ifndef PROCESSEDLINES_H
#define PROCESSEDLINES_H

#include <QRegularExpression>
#include <QString>

// The daemon's log lines of finished requests. Header-only, included as
// "support/processedlines.h".
namespace ledgerlytest {

// How many requests of the operation (decimal, 8214 for 0x2016) the register thread finished
// with the result, as its "PROCESSED <ms> / <operation>/<result>" lines say; any result for -1.
inline int processedCount(const QString &daemonLog, int operation, int result = -1)
{
    const QString code = result < 0 ? QStringLiteral("\\d+") : QString::number(result);
    const QRegularExpression line(
        QStringLiteral("PROCESSED \\d+ / %1/%2\\b").arg(operation).arg(code));
    return int(daemonLog.count(line));
}

} // namespace ledgerlytest

#endif // PROCESSEDLINES_H
