/*
 * Checks the printed form of counters and document parts by building small inputs, passing them to
 * PrintDocumentFormatter and comparing the returned blocks with expected text. In most tests
 * dumpBlocks turns blocks into one string: a header line per block, then its text lines behind a
 * bar, with tabs shown as a literal backslash and t. The table-driven tests take rows from the
 * matching _data slot, and the others build their input inline. The default print width is shared
 * static state, so it is set again before each run. The image test also changes the current folder
 * and the images folder, and puts both back at its end.
 */
#include <QtTest>

#include "data/regdata.h"
#include "docs/basedoc.h"
#include "fs/fscorrectioncounters.h"
#include "fs/fscorrectionoperationcounters.h"
#include "fs/fscounters.h"
#include "fs/fsoperationcounters.h"
#include "fs/fsshortcounters.h"
#include "fs/fsshortoperationcounters.h"
#include "fs/fstotalcounters.h"
#include "print/printdocumentformatter.h"
#include "print/printformat.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"

using testsupport::dumpBlocks;
using testsupport::money;

namespace {
// A shift-bound document of the receipt type.
class ReceiptLikeDoc : public BaseWorkDoc
{
public:
    // No test sets a title, yet the header tests expect "Кассовый чек", so the title has to follow
    // from what this constructor passes to the base class.
    ReceiptLikeDoc()
        : BaseWorkDoc(3)
    {}
    // Saved fields are dropped here; the tests fill the document through its ordinary setters
    // instead.
    void setSavedField(const QString &, const QString &) override {}
};

// Sets just the one flag the tests vary. With it on, the count label becomes "КОЛ.БСО" instead of
// "КОЛ. ЧЕКОВ".
RegData regData(bool bso)
{
    RegData data;
    data.extFlags().setFosaCashbox(bso);
    return data;
}

// Amounts are in hundredths, so 123450 prints as 1234.50. The total is stored as given and not
// derived from the parts, which lets a row combine a zero total with non-zero payments.
FsShortOperationCounters sums(quint32 count, qint64 total, qint64 cash, qint64 card, qint64 prepay,
                              qint64 postpay, qint64 barter)
{
    FsShortOperationCounters c;
    c.setCount(count);
    c.setTotalAmount(money(total));
    c.setCash(money(cash));
    c.setCard(money(card));
    c.setPrepay(money(prepay));
    c.setPostpay(money(postpay));
    c.setBarter(money(barter));
    return c;
}

// The 16 by 4 size is what the image test later expects in its dump, so the two must change
// together. Returns false if the file can't be written.
bool writeBlackPng(const QString &path)
{
    QImage image(16, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image.save(path, "PNG");
}
} // namespace

class TestPrintFormatter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before every test function and again before every data row, so a width
    // changed by one run can't leak into the next.
    void init() { PrintFormat::setDefaultWidth(60); }

    void operationSums_data();
    void operationSums();
    void correctionSums();
    void operationCounters_data();
    void operationCounters();
    void shortCounters();
    void correctionCounters();
    void totalCounters();
    void counters();
    void header_data();
    void header();
    void headerImageFromImagesFolder();
    void footer();
    void cashier_data();
    void cashier();
};

void TestPrintFormatter::initTestCase()
{
    // Runs once before all tests, because the expected amounts are fixed text such as 1234.50,
    // with a dot and no digit grouping.
    testsupport::useCLocale();
}

void TestPrintFormatter::operationSums_data()
{
    QTest::addColumn<bool>("bso");
    QTest::addColumn<bool>("skipZero");
    QTest::addColumn<FsShortOperationCounters>("counters");
    QTest::addColumn<QString>("dump");

    // The payments are non-zero on purpose: none of them may appear, because a zero total
    // suppresses the whole breakdown. The skip flag then decides just whether the "0.00" total
    // line itself is printed.
    const FsShortOperationCounters zeroTotal = sums(3, 0, 100, 200, 300, 400, 500);
    QTest::newRow("skip zero total")
        << false << true << zeroTotal << "0 0100403C\n|КОЛ. ЧЕКОВ ПРИХ.\\t3\n";
    QTest::newRow("zero total") << false << false << zeroTotal
                                << "0 0100403C\n|КОЛ. ЧЕКОВ ПРИХ.\\t3\n"
                                   "|СУММА ПРИХ. всего\\t0.00\n";
    QTest::newRow("bso") << true << true << zeroTotal << "0 0100403C\n|КОЛ.БСО ПРИХ.\\t3\n";

    // 1000.00 cash plus 234.50 card gives the 1234.50 total. With skipping off, the three unused
    // payment kinds still print as 0.00.
    const FsShortOperationCounters paid = sums(2, 123450, 100000, 23450, 0, 0, 0);
    QTest::newRow("payments") << false << false << paid
                              << "0 0100403C\n|КОЛ. ЧЕКОВ ПРИХ.\\t2\n"
                                 "|СУММА ПРИХ. всего\\t1234.50\n"
                                 "|СУММА ПРИХ. НАЛ.\\t1000.00\n"
                                 "|СУММА ПРИХ. БЕЗНАЛ.\\t234.50\n"
                                 "|СУММА ПРЕДВАРИТЕЛЬНЫХ ОПЛАТ (АВАНСОВ)\\t0.00\n"
                                 "|СУММА ПОСЛЕДУЮЩИХ ОПЛАТ (КРЕДИТОВ)\\t0.00\n"
                                 "|СУММА ИНОЙ ФОРМОЙ ОПЛАТЫ\\t0.00\n";
    // 1.00 + 2.00 + 6.00 makes the 9.00 total; the zero cash and card lines disappear because
    // skipping is on.
    QTest::newRow("payments skip zero") << false << true << sums(2, 900, 0, 0, 100, 200, 600)
                                        << "0 0100403C\n|КОЛ. ЧЕКОВ ПРИХ.\\t2\n"
                                           "|СУММА ПРИХ. всего\\t9.00\n"
                                           "|СУММА ПРЕДВАРИТЕЛЬНЫХ ОПЛАТ (АВАНСОВ)\\t1.00\n"
                                           "|СУММА ПОСЛЕДУЮЩИХ ОПЛАТ (КРЕДИТОВ)\\t2.00\n"
                                           "|СУММА ИНОЙ ФОРМОЙ ОПЛАТЫ\\t6.00\n";
}

void TestPrintFormatter::operationSums()
{
    QFETCH(bool, bso);
    QFETCH(bool, skipZero);
    QFETCH(FsShortOperationCounters, counters);
    QFETCH(QString, dump);

    const PrintDocumentFormatter formatter(regData(bso));
    QCOMPARE(dumpBlocks({formatter.operationSums(counters, QStringLiteral("ПРИХ."), skipZero)}),
             dump);
}

void TestPrintFormatter::correctionSums()
{
    // The amount is left unset here, so with skipping on just the count line remains.
    FsCorrectionOperationCounters pair;
    pair.setCount(4);
    const PrintDocumentFormatter bso(regData(true));
    QCOMPARE(dumpBlocks({bso.correctionSums(pair, QStringLiteral("РАСХ."), true)}),
             QStringLiteral("0 0100403C\n|КОЛ.БСО РАСХ.\\t4\n"));
    // A negative amount below one whole unit must keep its sign and leading zero: -5 prints as
    // -0.05.
    pair.setAmount(money(-5));
    const PrintDocumentFormatter receipts(regData(false));
    QCOMPARE(dumpBlocks({receipts.correctionSums(pair, QStringLiteral("РАСХ."), false)}),
             QStringLiteral("0 0100403C\n|КОЛ. ЧЕКОВ РАСХ.\\t4\n|СУММА РАСХ. всего\\t-0.05\n"));
}

void TestPrintFormatter::operationCounters_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("vat");
    QTest::addColumn<bool>("skipZero");
    QTest::addColumn<QString>("vatDump");

    // VAT of 1.00 is set but no VAT block is expected: a zero total suppresses it even with
    // skipping off.
    QTest::newRow("zero total") << qint64(0) << qint64(100) << false << QString();
    QTest::newRow("zero VAT skipped") << qint64(1000) << qint64(0) << true << QString();
    // The 1.00 on the 10% line isn't in the row's own columns; the test function derives it from
    // this expected text.
    QTest::newRow("all VAT lines") << qint64(1000) << qint64(0) << false
                                   << "0 0100403C\n"
                                      "|СУММА НДС 20% ВОЗВР. ПРИХ.\\t0.00\n"
                                      "|СУММА НДС 10% ВОЗВР. ПРИХ.\\t1.00\n"
                                      "|СУМ. НДС РАСЧ. 20/120 ВОЗВР. ПРИХ.\\t0.00\n"
                                      "|СУМ. НДС РАСЧ. 10/110 ВОЗВР. ПРИХ.\\t0.00\n"
                                      "|ОБОРОТ С НДС 0% ВОЗВР. ПРИХ.\\t0.00\n"
                                      "|ОБОРОТ БЕЗ НДС ВОЗВР. ПРИХ.\\t0.00\n";
    // A negative total counts as non-zero, so the VAT block is still printed, reduced to its one
    // non-zero line: 250 gives 2.50.
    QTest::newRow("one VAT line") << qint64(-1000) << qint64(250) << true
                                  << "0 0100403C\n|СУММА НДС 20% ВОЗВР. ПРИХ.\\t2.50\n";
}

void TestPrintFormatter::operationCounters()
{
    QFETCH(qint64, total);
    QFETCH(qint64, vat);
    QFETCH(bool, skipZero);
    QFETCH(QString, vatDump);

    FsOperationCounters counters;
    counters.setCount(1);
    counters.setTotalAmount(money(total));
    counters.setVat20(money(vat));
    // The 10% VAT is switched on by the expected dump itself: a row whose text contains "1.00"
    // gets 100, the others 0. A new row that has "1.00" anywhere, even inside "11.00", would also
    // get this VAT.
    counters.setVat10(money(vatDump.contains(QStringLiteral("1.00")) ? 100 : 0));
    const PrintDocumentFormatter formatter(regData(false));
    const DocumentBlocks blocks = formatter.operationCounters(
        counters, PrintDocumentFormatter::operationLabel(PrintDocumentFormatter::DEBIT_REFUND),
        skipZero);
    // The first block holds the sums and the rest is VAT, so an empty expected dump means that no
    // second block was produced.
    QCOMPARE(dumpBlocks(blocks.mid(1)), vatDump);
    // This reads the raw line instead of a dump, so the separator is a real tab character.
    QCOMPARE(blocks.first().lines().first(), QStringLiteral("КОЛ. ЧЕКОВ ВОЗВР. ПРИХ.\t1"));
}

void TestPrintFormatter::shortCounters()
{
    FsShortCounters counters;
    counters.setCount(7);
    const PrintDocumentFormatter formatter(regData(false));
    // With no type set the title line is present but empty. Operations without documents add no
    // blocks, and the non-empty last argument becomes a closing block of its own.
    QCOMPARE(dumpBlocks(formatter.shortCounters(counters, true, QStringLiteral("конец"))),
             QStringLiteral("0 0400403C\n|\n|ЧЕКОВ(БСО)\\t7\n0 0400403C\n|конец\n"));

    // Type 1 fills the title line with "НЕПЕРЕДАНО". The empty last argument in the next call must
    // leave no closing block.
    counters.setType(1);
    FsShortOperationCounters credit = sums(2, 300, 300, 0, 0, 0, 0);
    counters.setCredit(credit);
    QCOMPARE(dumpBlocks(formatter.shortCounters(counters, true, QString())),
             QStringLiteral("0 0400403C\n|НЕПЕРЕДАНО\n|ЧЕКОВ(БСО)\\t7\n"
                            "0 0100403C\n|КОЛ. ЧЕКОВ РАСХ.\\t2\n|СУММА РАСХ. всего\\t3.00\n"
                            "|СУММА РАСХ. НАЛ.\\t3.00\n"));
}

void TestPrintFormatter::correctionCounters()
{
    FsCorrectionCounters counters;
    // The overall count and the count inside the refund pair are set separately, and each is
    // printed in its own block. The three other operations are left empty and must not appear.
    counters.setCount(5);
    FsCorrectionOperationCounters refund;
    refund.setCount(5);
    refund.setAmount(money(1234));
    counters.setCreditRefund(refund);
    const PrintDocumentFormatter formatter(regData(false));
    QCOMPARE(dumpBlocks(formatter.correctionCounters(counters, true)),
             QStringLiteral("0 0400403C\n|ЧЕКИ (БСО) КОРРЕКЦИИ\n|ЧЕКОВ(БСО)\\t5\n"
                            "0 0100403C\n|КОЛ. ЧЕКОВ ВОЗВР. РАСХ.\\t5\n"
                            "|СУММА ВОЗВР. РАСХ. всего\\t12.34\n"));
}

void TestPrintFormatter::totalCounters()
{
    FsTotalCounters counters;
    counters.setType(1);
    counters.setCount(9);
    FsShortCounters corrections;
    // Type 2 selects the corrections title for the nested counters. Unlike the four main
    // operations, their empty operations are left out, so just the title and a zero count are
    // printed.
    corrections.setType(2);
    counters.setCorrections(corrections);
    const PrintDocumentFormatter formatter(regData(true));
    // Every operation kind is printed, even without documents.
    QCOMPARE(dumpBlocks(formatter.totalCounters(counters, true)),
             QStringLiteral("0 0400403C\n|Счетчики итогов ФН\n"
                            "0 0100403C\n|ВСЕГО БСО\\t9\n"
                            "0 0100403C\n|КОЛ.БСО ПРИХ.\\t0\n"
                            "0 0100403C\n|КОЛ.БСО ВОЗВР. ПРИХ.\\t0\n"
                            "0 0100403C\n|КОЛ.БСО РАСХ.\\t0\n"
                            "0 0100403C\n|КОЛ.БСО ВОЗВР. РАСХ.\\t0\n"
                            "0 0400403C\n|ЧЕКИ (БСО) КОРРЕКЦИИ\n|ЧЕКОВ(БСО)\\t0\n"));
}

void TestPrintFormatter::counters()
{
    FsCounters counters;
    counters.setCount(1);
    // The one filled operation yields two blocks, sums and then VAT. The three others have zero
    // totals and shrink to a count line each.
    FsOperationCounters debit;
    debit.setCount(1);
    debit.setTotalAmount(money(500));
    debit.setCash(money(500));
    debit.setVatNone(money(500));
    counters.setDebit(debit);
    const PrintDocumentFormatter formatter(regData(false));
    QCOMPARE(dumpBlocks(formatter.counters(counters, true)),
             QStringLiteral("0 0400403C\n|Счетчики итогов смены\n"
                            "0 0100403C\n|ВСЕГО ЧЕКОВ\\t1\n"
                            "0 0100403C\n|КОЛ. ЧЕКОВ ПРИХ.\\t1\n|СУММА ПРИХ. всего\\t5.00\n"
                            "|СУММА ПРИХ. НАЛ.\\t5.00\n"
                            "0 0100403C\n|ОБОРОТ БЕЗ НДС ПРИХ.\\t5.00\n"
                            "0 0100403C\n|КОЛ. ЧЕКОВ ВОЗВР. ПРИХ.\\t0\n"
                            "0 0100403C\n|КОЛ. ЧЕКОВ РАСХ.\\t0\n"
                            "0 0100403C\n|КОЛ. ЧЕКОВ ВОЗВР. РАСХ.\\t0\n"
                            "0 0400403C\n|ЧЕКИ (БСО) КОРРЕКЦИИ\n|ЧЕКОВ(БСО)\\t0\n"));
}

void TestPrintFormatter::header_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("dump");

    // A null place removes its line completely, while the other row shows it between the address
    // and the title.
    QTest::newRow("no place") << QString() << false
                              << "0 0400403C\n|ООО Ромашка\n|ИНН 7700000000\n|Москва\n"
                                 "|Кассовый чек\n";
    // "(КОПИЯ)" has no leading bar because it continues the title after a line break and isn't a
    // line of its own.
    QTest::newRow("place and copy") << "Магазин" << true
                                    << "0 0400403C\n|ООО Ромашка\n|ИНН 7700000000\n|Москва\n"
                                       "|МЕСТО РАСЧЕТОВ Магазин\n|Кассовый чек\n(КОПИЯ)\n";
}

void TestPrintFormatter::header()
{
    QFETCH(QString, place);
    QFETCH(bool, copy);
    QFETCH(QString, dump);

    ReceiptLikeDoc doc;
    doc.setOwnerName(QStringLiteral("ООО Ромашка"));
    doc.setOwnerInn(QStringLiteral("7700000000"));
    doc.setAddress(QStringLiteral("Москва"));
    doc.setPlace(place);
    doc.setIsCopy(copy);
    const PrintDocumentFormatter formatter(regData(false));
    QCOMPARE(dumpBlocks(formatter.documentHeader(doc)), dump);

    // Owner and address print as empty lines when empty.
    ReceiptLikeDoc empty;
    // The owner block is taken with last() because a custom header, when set, comes before it. The
    // tax number label keeps its trailing space even with no number after it.
    QCOMPARE(formatter.documentHeader(empty).last().lines(),
             QStringList(
                 {QString(), QStringLiteral("ИНН "), QString(), QStringLiteral("Кассовый чек")}));
}

void TestPrintFormatter::headerImageFromImagesFolder()
{
    const QString images = AppDirectories().imagesPath();
    QVERIFY(QDir().mkpath(images));
    // A logo left in the images folder would be found by the first check, which expects none.
    QFile::remove(QDir(images).filePath(QStringLiteral("logo.png")));
    QTemporaryDir current;
    QVERIFY(current.isValid());
    // The old folder has to be saved before the switch so that it can be restored at the end.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(current.path()));

    ReceiptLikeDoc doc;
    doc.setHeader(QStringLiteral("[img name=logo][/img]"));
    const PrintDocumentFormatter formatter(regData(false));

    // Only in the process's current folder: not picked.
    QVERIFY(writeBlackPng(current.filePath(QStringLiteral("logo.png"))));
    // An image that isn't found leaves a text block with one empty line instead of dropping the
    // block. mid(0, 1) isolates that block from the owner block behind it.
    QCOMPARE(dumpBlocks(formatter.documentHeader(doc).mid(0, 1)),
             QStringLiteral("0 0000003C\n|\n"));

    // The same formatter and document are used again, so the image has to be looked up on each
    // call and a miss must not be remembered.
    QVERIFY(writeBlackPng(QDir(images).filePath(QStringLiteral("logo.png"))));
    const DocumentBlock image = formatter.documentHeader(doc).first();
    QCOMPARE(dumpBlocks({image}), QStringLiteral("1 0400003C 16x4\n"));
    // The tag says just "logo"; the formatter adds the .png extension and returns the full path in
    // the images folder.
    QCOMPARE(image.bitmap().fileName(),
             QDir::cleanPath(QDir(images).filePath(QStringLiteral("logo.png"))));

    // The process leaves the temporary folder before it is deleted at the end of the scope, and
    // the logo is removed so that later runs start without it.
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(QFile::remove(QDir(images).filePath(QStringLiteral("logo.png"))));
}

void TestPrintFormatter::footer()
{
    ReceiptLikeDoc doc;
    doc.setRegNumber(QStringLiteral("0000000001012345"));
    doc.setDocNumber(42);
    doc.setFsNumber(QStringLiteral("9999078900001234"));
    // The fiscal code is padded with zeros to ten digits, so 12345 prints as 0000012345, while the
    // document number 42 is printed unpadded.
    doc.setFiscalCode(12345);
    // The centering tags must not reach the text; the custom footer comes last, in its own block.
    doc.setFooter(QStringLiteral("[center]Спасибо![/center]"));
    const PrintDocumentFormatter formatter(regData(false));
    QCOMPARE(dumpBlocks(formatter.documentFooter(doc)),
             QStringLiteral("0 0100403C\n|РН ККТ\\t0000000001012345\n"
                            "|ФД 42\\tФН 9999078900001234\n"
                            "0 0C00403C\n|ФП 0000012345\n"
                            "0 0400003C\n|Спасибо!\n"));
}

void TestPrintFormatter::cashier_data()
{
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("dump");

    // An empty name gives no block at all, not a lone prefix.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("named already") << "кассир Иванова"
                                   << "0 0100403C\n|кассир Иванова\n";
    // The word is matched regardless of case and position, so no second prefix is added and the
    // name keeps its own spelling.
    QTest::newRow("named in capitals") << "Старший КАССИР Петров"
                                       << "0 0100403C\n|Старший КАССИР Петров\n";
    QTest::newRow("prefix added") << "Иванова"
                                  << "0 0100403C\n|КАССИР Иванова\n";
}

void TestPrintFormatter::cashier()
{
    QFETCH(QString, cashier);
    QFETCH(QString, dump);
    const PrintDocumentFormatter formatter(regData(false));
    QCOMPARE(dumpBlocks(formatter.cashierBlocks(cashier)), dump);
}

// Runs the tests with a core application and no GUI one, so no display is needed. The moc include
// below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPrintFormatter)
#include "tst_printformatter.moc"
