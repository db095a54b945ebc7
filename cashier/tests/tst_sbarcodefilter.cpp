// The camera barcode filter: each new text passed on once, the filter then switched off.

#include "utils/sbarcodefilter.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Calls onBarcodeFound() directly, so no camera is needed. Each reported text switches the filter
// off, and the test switches it on again before the next one, while a text that is dropped leaves
// it on.
class TestSBarcodeFilter : public QObject
{
    Q_OBJECT

private slots:
    void reportsEachNewText_data();
    void reportsEachNewText();
    void runnablePassesNothing();
};

void TestSBarcodeFilter::reportsEachNewText_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("parsed");
    QTest::newRow("same twice") << QStringList{"A", "A"} << QStringList{"A"};
    QTest::newRow("A B A") << QStringList{"A", "B", "A"} << QStringList{"A", "B", "A"};
    // An empty text is neither reported nor remembered: in the next row the second "A" still
    // counts as a repeat of the first.
    QTest::newRow("empty") << QStringList{""} << QStringList{};
    QTest::newRow("empty between") << QStringList{"A", "", "A"} << QStringList{"A"};
}

void TestSBarcodeFilter::reportsEachNewText()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, parsed);
    SBarcodeFilter filter(nullptr);
    QSignalSpy spy(&filter, &SBarcodeFilter::barcodeParsed);
    QSignalSpy active(&filter, &AbstractVideoFilter::activeChanged);
    QVERIFY(filter.isActive());
    QStringList got;
    for (const QString &text : texts) {
        filter.onBarcodeFound(text);
        // The spy being ahead of got means that this very text was reported.
        if (spy.count() > got.size()) {
            QVERIFY(!filter.isActive());
            got << spy.last().first().toString();
            filter.setActive(true); // as the user would, to read the next code
        }
    }
    QCOMPARE(got, parsed);
    // Two changes per reported text, off by the filter and on by the test: A B A gives 6, the lone
    // empty text 0.
    QCOMPARE(active.count(), parsed.size() * 2);
}

void TestSBarcodeFilter::runnablePassesNothing()
{
    SBarcodeFilter filter(nullptr);
    std::unique_ptr<VideoFilterRunnable> runnable(filter.createFilterRunnable());
    QCOMPARE(static_cast<SBarcodeFilterRunnable *>(runnable.get())->filter(), &filter);
    QVideoFrame frame;
    QVERIFY(
        !runnable->run(&frame, QVideoFrameFormat(), VideoFilterRunnable::LastInChain).isValid());
    filter.onBarcodeFound(QStringLiteral("A"));
    // A repeat must not switch the filter back on.
    filter.onBarcodeFound(QStringLiteral("A"));
    QVERIFY(!filter.isActive());
}

QTEST_GUILESS_MAIN(TestSBarcodeFilter)
#include "tst_sbarcodefilter.moc"
