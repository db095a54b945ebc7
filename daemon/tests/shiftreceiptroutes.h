#ifndef SHIFTRECEIPTROUTES_H
#define SHIFTRECEIPTROUTES_H

#include <QByteArray>
#include <QString>
#include <QTest>
#include <QVariantList>
#include <QVariantMap>

namespace testsupport {

// An income receipt of one item of 100.00 paid with 150.00 in cash, as a receipt route's
// "document".
inline QVariantMap sampleReceiptDocument()
{
    const QVariantMap item{{"name", QStringLiteral("Хлеб")},
                           {"price", "100.00"},
                           {"quantity", "1"},
                           {"vatRate", 1},
                           {"type", 1},
                           {"paymentType", 4}};
    return {{"paymentAttr", 1},
            {"tax", 1},
            {"cashier", QStringLiteral("Иванов")},
            {"operations", QVariantList{item}},
            {"cash", "150.00"}};
}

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
