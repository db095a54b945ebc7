#ifndef SHIFTRECEIPTROUTES_H
#define SHIFTRECEIPTROUTES_H

#include <QByteArray>
#include <QString>
#include <QTest>

namespace testsupport {

// Data rows "method" and "path" over every shift, report and receipt route, each by GET and by
// POST.
inline void addShiftReceiptRouteRows()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    for (const char *name :
         {"cycleopen", "xreport", "fsreport", "calcreport", "cycleclose", "fsclose", "receipt",
          "correction", "labelcheck", "startlabelschecksession", "introduction", "payout"}) {
        for (const char *method : {"GET", "POST"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(method, name)))
                << QByteArray(method) << "/api350/v1/" + QByteArray(name) + ".json";
        }
    }
}

} // namespace testsupport

#endif // SHIFTRECEIPTROUTES_H
