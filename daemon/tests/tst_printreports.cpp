/*
 * Compares printed reports with expected text: shift opening and closing, state of settlements,
 * storage closing and the two statistics reports, and checks how formatDocument() picks a report
 * for a document. Helpers fill a document or an XReport with fixed values, the formatter turns it
 * into blocks, and dumpDocument flattens these to a string in which "0 0100403C" opens a block and
 * a bar starts a text line. Expected strings are assembled from shared start, footer and
 * zero-counter pieces, so block headers must line up where the pieces meet. Some tests run under a
 * Russian locale to show which sums follow it.
 */
#include <QtTest>

#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/xreport.h"
#include "fs/fsshortcounters.h"
#include "fs/fstotalcounters.h"
#include "print/printdocumentformatter.h"
#include "print/printformat.h"
#include "tests/testsupport.h"

using testsupport::dumpBlocks;
using testsupport::dumpDocument;
using testsupport::money;

namespace {
const QDateTime DT(QDate(2024, 1, 15), QTime(14, 30));

const QString HEADER_START =
    QStringLiteral("0 0400403C\n|ООО Ромашка\n|ИНН 7704211201\n|г. Москва\n");
// Begins inside a block, so the text before it has to leave a "0 0100403C" block open. The values
// come from fill(): document 7, and fiscal code 12345 padded to ten digits.
const QString FOOTER = QStringLiteral("|РН ККТ\\t0000000001012345\n|ФД 7\\tФН 9999078900012345\n"
                                      "0 0C00403C\n|ФП 0000012345\n");

// A formatter for a register that prints receipts, or strict-reporting forms.
RegData registration(bool bso = false)
{
    RegData reg;
    // This flag of the formatter's registration picks the counter words: "ВСЕГО БСО" when true,
    // "ВСЕГО ЧЕКОВ" when false. The rest of the registration stays at its defaults.
    reg.extFlags().setFosaCashbox(bso);
    return reg;
}

void fill(BaseWorkDoc &doc, quint16 cycle = 3)
{
    // These are the values that HEADER_START and FOOTER print, so a change here means changing
    // those strings too. A cycle of 0 is a valid argument and stands for a document made outside a
    // shift.
    doc.setOwnerName(QStringLiteral("ООО Ромашка"));
    doc.setOwnerInn(QStringLiteral("7704211201"));
    doc.setAddress(QStringLiteral("г. Москва"));
    doc.setRegNumber(QStringLiteral("0000000001012345"));
    doc.setDocNumber(7);
    doc.setFsNumber(QStringLiteral("9999078900012345"));
    doc.setFiscalCode(12345);
    doc.setDt(DT);
    doc.setCycle(cycle);
}

// Storage totals with one income of 12.00 paid in cash.
FsTotalCounters storageTotals()
{
    FsTotalCounters totals;
    // Type 1 puts the heading "Счетчики итогов ФН" over the counters; cycleClose() uses type 0 for
    // the shift's own totals.
    totals.setType(1);
    totals.setCount(1);
    FsOperationCounters debit;
    debit.setCount(1);
    debit.setTotalAmount(money(1200));
    debit.setCash(money(1200));
    totals.setDebit(debit);
    return totals;
}

// The four operation kinds of a totals record whose sums are all zero, skip-zero set.
QString zeroKinds(const QString &word = QStringLiteral("КОЛ. ЧЕКОВ"))
{
    // With the skip-zero flag a kind without sums keeps its count line and loses its sum lines,
    // which leaves one line for each kind. arg() replaces all occurrences of %1 in one call.
    return QStringLiteral("|%1 ПРИХ.\\t0\n|%1 ВОЗВР. ПРИХ.\\t0\n|%1 РАСХ.\\t0\n"
                          "|%1 ВОЗВР. РАСХ.\\t0\n")
        .arg(word);
}

// The report's date, counters, address and a registration with a place of settlement.
void fillReport(XReport &report, const FsCounters &counters, const QString &regNumber)
{
    report.setDt(DT);
    report.setCounters(counters);
    RegData reg;
    reg.setOwnerName(QStringLiteral("ООО Ромашка"));
    reg.setOwnerInn(QStringLiteral("7704211201"));
    // The place goes into the registration and not into the report itself. The report's own place
    // decides whether the line is printed, while the registration supplies its text, so
    // xreportShift() expects no place line.
    reg.setPlace(QStringLiteral("Магазин"));
    reg.setRegNumber(regNumber);
    report.setRegData(reg);
    report.setAddress(QStringLiteral("г. Москва"));
}

// A test-only document that claims the shift-open type without being one.
class ImpostorDoc : public BaseDoc
{
public:
    // Type 2 is the one a CycleOpenDoc prints under. formatDocumentTypes() uses this class to
    // check that the formatter also looks at the object's class before treating it as a shift
    // opening.
    ImpostorDoc()
        : BaseDoc(2)
    {}
    void setSavedField(const QString &, const QString &) override {}
};

void useRussianLocale()
{
    // Changes the default for the whole process, so it outlasts the calling test function and
    // stays in force until the default is set again.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}
} // namespace

class TestPrintReports : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. Expectations such as "1500.00" in
    // xreportShift() need a locale with a full stop, while earlier tests leave the Russian one as
    // the default, so this cannot become a once-only setup.
    void init() { testsupport::usePrintDefaults(); }

    void calcReport_data();
    void calcReport();
    void calcReportNotSent();
    void cycleOpen_data();
    void cycleOpen();
    void cycleClose();
    void cycleCloseFlags_data();
    void cycleCloseFlags();
    void fsClose();
    void formatDocumentTypes_data();
    void formatDocumentTypes();
    void formatDocumentFlags();
    void xreportShift_data();
    void xreportShift();
    void xreportStorage();
    void xreportRussianLocale();
};

void TestPrintReports::calcReport_data()
{
    QTest::addColumn<int>("cycle");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("top");

    QTest::newRow("in a shift") << 3 << false
                                << "0 0100403C\n|СМЕНА 3\\t15.01.2024 14:30\n"
                                   "|НЕПЕРЕДАННЫХ ФД\\t0\n|ПЕРВЫЙ НЕПЕРЕДАННЫЙ ФД\\t0\n"
                                   "|РЕСУРС КЛЮЧЕЙ\\t5\n";
    // Outside a shift: the date-time alone, right-aligned.
    QTest::newRow("shift 0") << 0 << false
                             << "0 0200403C\n|15.01.2024 14:30\n"
                                "0 0100403C\n|НЕПЕРЕДАННЫХ ФД\\t0\n|ПЕРВЫЙ НЕПЕРЕДАННЫЙ ФД\\t0\n"
                                "|РЕСУРС КЛЮЧЕЙ\\t5\n";
    // Offline: "АВТОНОМНО" in place of the three not-sent lines; the keys resource stays.
    QTest::newRow("offline") << 3 << true
                             << "0 0100403C\n|СМЕНА 3\\t15.01.2024 14:30\n"
                                "0 0200403C\n|АВТОНОМНО\n"
                                "0 0100403C\n|РЕСУРС КЛЮЧЕЙ\\t5\n";
    // Date and mode use the same block format, so outside a shift they end up under one header,
    // whereas the row above needs a second header between them.
    QTest::newRow("offline, shift 0") << 0 << true
                                      << "0 0200403C\n|15.01.2024 14:30\n|АВТОНОМНО\n"
                                         "0 0100403C\n|РЕСУРС КЛЮЧЕЙ\\t5\n";
}

void TestPrintReports::calcReport()
{
    QFETCH(int, cycle);
    QFETCH(bool, offline);
    QFETCH(QString, top);

    CalcReportDoc doc;
    fill(doc, quint16(cycle));
    doc.setOfflineMode(offline);
    doc.setKeysResource(5);
    FsShortCounters notSent;
    // Even with nothing unsent the report prints this section: its title, a zero count and the
    // closing line of hyphens, without any operation kind.
    notSent.setType(1);
    doc.setNotSendedCounters(notSent);
    FsTotalCounters totals;
    totals.setType(1);
    doc.setFsCounters(totals);

    const QString expected = HEADER_START + QStringLiteral("|Отчет о расч.\n") + top
                             + QStringLiteral("0 0400403C\n|Счетчики итогов ФН\n"
                                              "0 0100403C\n|ВСЕГО ЧЕКОВ\\t0\n")
                             + zeroKinds()
                             // The totals' corrections (type 0: an empty title), then the
                             // not-sent counters, which always end with the 24 hyphens.
                             + QStringLiteral("0 0400403C\n|\n|ЧЕКОВ(БСО)\\t0\n"
                                              "|НЕПЕРЕДАНО\n|ЧЕКОВ(БСО)\\t0\n"
                                              "|------------------------\n"
                                              "0 0100403C\n")
                             + FOOTER;
    const PrintDocumentFormatter formatter(registration());
    QCOMPARE(dumpDocument(formatter.calcReport(doc, true)), expected);

    // Counter sums keep their full stop under a locale with a decimal comma.
    useRussianLocale();
    QCOMPARE(dumpDocument(formatter.calcReport(doc, true)), expected);
}

void TestPrintReports::calcReportNotSent()
{
    CalcReportDoc doc;
    fill(doc);
    doc.setNotSendedDocs(2);
    doc.setFirstNotSendedDoc(5);
    // The date line and the line for unsent notifications are missing from calcReport(), where
    // neither value is set. Here they appear before and after the keys resource, in the order
    // checked below.
    doc.setFirstNotSendedDocDt(QDate(2024, 1, 14));
    doc.setNotSendedNotifications(4);
    // A keys resource of 0 must still be printed, so zero does not count as a missing value here.
    doc.setKeysResource(0);
    doc.setFsCounters(storageTotals());
    FsShortCounters notSent;
    notSent.setType(1);
    notSent.setCount(2);
    FsShortOperationCounters debit;
    // Income is the one kind with a count, and the unsent section prints no other. The storage
    // totals differ: they print a count line for each of the four kinds, even at zero.
    debit.setCount(2);
    debit.setTotalAmount(money(1200));
    debit.setCash(money(1200));
    notSent.setDebit(debit);
    doc.setNotSendedCounters(notSent);

    const PrintDocumentFormatter formatter(registration());
    const QString dump = dumpDocument(formatter.calcReport(doc, true));
    QVERIFY2(dump.contains(QStringLiteral("0 0100403C\n|СМЕНА 3\\t15.01.2024 14:30\n"
                                          "|НЕПЕРЕДАННЫХ ФД\\t2\n|ПЕРВЫЙ НЕПЕРЕДАННЫЙ ФД\\t5\n"
                                          "|ФД НЕ ПЕРЕДАНЫ С\\t14.01.2024\n"
                                          "|РЕСУРС КЛЮЧЕЙ\\t0\n|НЕПЕРЕДАНО УВЕДОМЛЕНИЙ\\t4\n"
                                          "0 0400403C\n|Счетчики итогов ФН\n")),
             qPrintable(dump));
    QVERIFY2(dump.contains(QStringLiteral("|НЕПЕРЕДАНО\n|ЧЕКОВ(БСО)\\t2\n"
                                          "0 0100403C\n|КОЛ. ЧЕКОВ ПРИХ.\\t2\n"
                                          "|СУММА ПРИХ. всего\\t12.00\n|СУММА ПРИХ. НАЛ.\\t12.00\n"
                                          "0 0400403C\n|------------------------\n")),
             qPrintable(dump));
}

void TestPrintReports::cycleOpen_data()
{
    QTest::addColumn<int>("ffd");
    QTest::addColumn<quint32>("warnings");
    QTest::addColumn<quint32>("notices");
    QTest::addColumn<QString>("body");

    QTest::newRow("ffd 1.2, no flags") << 4 << 0u << 0u
                                       << "0 0100403C\n|КАССИР Иванова\n"
                                          "|СМЕНА 3\\t15.01.2024 14:30\n"
                                          "|ВЕР. ККТ 001\\tФФД ККТ 1.2\n";
    // 0x05 has bits 0 and 2 set and gives two warning lines in a block of their own. 0x06 in the
    // notices also has two bits set but gives a single line, placed before the version line.
    // Format code 1 prints as 1.05, as 3 does as 1.1 and 4 as 1.2.
    QTest::newRow("ffd 1.05, warnings and notices")
        << 1 << 0x05u << 0x06u
        << "0 0100403C\n|КАССИР Иванова\n|СМЕНА 3\\t15.01.2024 14:30\n"
           "0 0200403C\n|РЕСУРС ФН МЕНЕЕ 3 ДНЕЙ\n|ПАМЯТЬ ФН ЗАПОЛНЕНА\n"
           "0 0100403C\n|ОШИБКА ФЛК, ПРОВЕРЬ КАБИНЕТ ККТ\n|ВЕР. ККТ 001\\tФФД ККТ 1.05\n";
    QTest::newRow("ffd 1.1") << 3 << 0u << 0u
                             << "0 0100403C\n|КАССИР Иванова\n|СМЕНА 3\\t15.01.2024 14:30\n"
                                "|ВЕР. ККТ 001\\tФФД ККТ 1.1\n";
    // Code 2 has no text.
    QTest::newRow("ffd 2") << 2 << 0u << 0u
                           << "0 0100403C\n|КАССИР Иванова\n|СМЕНА 3\\t15.01.2024 14:30\n"
                              "|ВЕР. ККТ 001\\tФФД ККТ \n";
}

void TestPrintReports::cycleOpen()
{
    QFETCH(int, ffd);
    QFETCH(quint32, warnings);
    QFETCH(quint32, notices);
    QFETCH(QString, body);

    CycleOpenDoc doc;
    fill(doc);
    doc.setCashier(QStringLiteral("Иванова"));
    doc.setCashboxVersion(QStringLiteral("001"));
    doc.setCashboxFfd(quint8(ffd));
    doc.setWarnings(warnings);
    doc.setOfdWarnings(notices);
    const PrintDocumentFormatter formatter(registration());
    QCOMPARE(dumpDocument(formatter.cycleOpen(doc)),
             HEADER_START + QStringLiteral("|Отчет об откр. см.\n") + body + FOOTER);
}

void TestPrintReports::cycleClose()
{
    CycleCloseDoc doc;
    fill(doc);
    doc.setDocumentsCount(10);
    doc.setReceiptsCount(8);
    doc.setKeysResource(300);
    doc.setNotSendedDocs(1);
    doc.setFirstNotSendedDocDt(QDate(2024, 1, 15));
    doc.setFsCounters(storageTotals());
    FsTotalCounters shift;
    // Type 0 gives the heading "Счетчики итогов смены". The storage totals are printed first and
    // the shift's after them, each followed by its own corrections part.
    shift.setType(0);
    doc.setCycleCounters(shift);

    const QString expected =
        HEADER_START
        + QStringLiteral(
            "|Отч. о закр. см.\n"
            "0 0100403C\n|СМЕНА 3\\t15.01.2024 14:30\n"
            "|ФД ЗА СМЕНУ\\t10\n|БСО ЗА СМЕНУ\\t8\n|РЕСУРС КЛЮЧЕЙ\\t300\n"
            "|НЕПЕРЕДАННЫХ ФД\\t1\n|ФД НЕ ПЕРЕДАНЫ С\\t15.01.2024\n"
            "0 0400403C\n|Счетчики итогов ФН\n"
            "0 0100403C\n|ВСЕГО БСО\\t1\n"
            "|КОЛ.БСО ПРИХ.\\t1\n|СУММА ПРИХ. всего\\t12.00\n|СУММА ПРИХ. НАЛ.\\t12.00\n"
            "|КОЛ.БСО ВОЗВР. ПРИХ.\\t0\n|КОЛ.БСО РАСХ.\\t0\n|КОЛ.БСО ВОЗВР. РАСХ.\\t0\n"
            "0 0400403C\n|\n|ЧЕКОВ(БСО)\\t0\n"
            "|Счетчики итогов смены\n"
            "0 0100403C\n|ВСЕГО БСО\\t0\n")
        + zeroKinds(QStringLiteral("КОЛ.БСО"))
        + QStringLiteral("0 0400403C\n|\n|ЧЕКОВ(БСО)\\t0\n0 0100403C\n") + FOOTER;
    // A shift close with every flag clear has no right-aligned block and no notice line.
    const PrintDocumentFormatter formatter(registration(true));
    // registration(true) changes the words for the shift count and both counter parts;
    // "ЧЕКОВ(БСО)" in the corrections is the same for either kind of register.
    QCOMPARE(dumpDocument(formatter.cycleClose(doc, true)), expected);
    useRussianLocale();
    QCOMPARE(dumpDocument(formatter.cycleClose(doc, true)), expected);
}

// The masks print in a fixed order: warnings, labels and notifications in the "0 0200403C" block,
// notices after it in "0 0100403C". In the row "all", 0x06 and 0x03 each have two bits set and
// give two lines. The first header is missing if no bit has a text; the second stays, since the
// footer lines need it.
void TestPrintReports::cycleCloseFlags_data()
{
    QTest::addColumn<quint32>("warnings");
    QTest::addColumn<quint32>("labels");
    QTest::addColumn<quint32>("notifications");
    QTest::addColumn<quint32>("notices");
    QTest::addColumn<QString>("tail");

    QTest::newRow("all") << 0x08u << 0x06u << 0x03u << 0x80u
                         << "0 0200403C\n|ОФД НЕ ОТВЕЧАЕТ\n|ПОЛУЧЕН ОТВЕТ О НЕКОРРЕКТНОМ КМ\n"
                            "|ПОЛУЧЕНА КВИТАНЦИЯ О НЕКОРРЕКТНОМ КМ\n|НЕКОРРЕКТНЫЙ ЗАПРОС\n"
                            "|НЕКОРРЕКТНОЕ УВЕДОМЛЕНИЕ\n"
                            "0 0100403C\n|ОФД АННУЛИРОВАН\n";
    QTest::newRow("marking response only")
        << 0u << 0x02u << 0u << 0u << "0 0200403C\n|ПОЛУЧЕН ОТВЕТ О НЕКОРРЕКТНОМ КМ\n0 0100403C\n";
    QTest::newRow("unnamed bits only") << 0x10u << 0x01u << 0x04u << 0x01u << "0 0100403C\n";
    QTest::newRow("notice only") << 0u << 0u << 0u << 0x10u << "0 0100403C\n|ККТ ВКЛ. В ПЛАН НО\n";
}

void TestPrintReports::cycleCloseFlags()
{
    QFETCH(quint32, warnings);
    QFETCH(quint32, labels);
    QFETCH(quint32, notifications);
    QFETCH(quint32, notices);
    QFETCH(QString, tail);

    CycleCloseDoc doc;
    fill(doc);
    doc.setWarnings(warnings);
    doc.setIncorrectLabelsFlags(labels);
    doc.setIncorrectNotificationsFlags(notifications);
    doc.setOfdWarnings(notices);
    const PrintDocumentFormatter formatter(registration());
    const QString dump = dumpDocument(formatter.cycleClose(doc, true));
    // The last counters block, then the flags, then the footer.
    const QString counterEnd = QStringLiteral("|\n|ЧЕКОВ(БСО)\\t0\n");
    // The storage totals and the shift totals both end with counterEnd, so the search runs from
    // the back; the first match would leave the whole shift section in front of the flags.
    const int from = dump.lastIndexOf(counterEnd) + counterEnd.size();
    QCOMPARE(dump.mid(from), tail + FOOTER);
}

void TestPrintReports::fsClose()
{
    FsCloseDoc doc;
    fill(doc);
    // This report prints the cashier's text as it stands, without the word that cycleOpen() puts
    // in front, and leaves the left side of the date line blank although fill() sets shift 3.
    doc.setCashier(QStringLiteral("Кассир Петров"));
    FsTotalCounters totals;
    totals.setType(1);
    doc.setFsCounters(totals);
    const QString expected =
        HEADER_START
        + QStringLiteral("|Отч. о закр. ФН\n"
                         "0 0100403C\n|Кассир Петров\n|\\t15.01.2024 14:30\n"
                         "0 0400403C\n|Счетчики итогов ФН\n"
                         "0 0100403C\n|ВСЕГО ЧЕКОВ\\t0\n"
                         "|КОЛ. ЧЕКОВ ПРИХ.\\t0\n|СУММА ПРИХ. всего\\t0.00\n"
                         "|КОЛ. ЧЕКОВ ВОЗВР. ПРИХ.\\t0\n|СУММА ВОЗВР. ПРИХ. всего\\t0.00\n"
                         "|КОЛ. ЧЕКОВ РАСХ.\\t0\n|СУММА РАСХ. всего\\t0.00\n"
                         "|КОЛ. ЧЕКОВ ВОЗВР. РАСХ.\\t0\n|СУММА ВОЗВР. РАСХ. всего\\t0.00\n"
                         "0 0400403C\n|\n|ЧЕКОВ(БСО)\\t0\n0 0100403C\n")
        + FOOTER;
    const PrintDocumentFormatter formatter(registration());
    QCOMPARE(dumpDocument(formatter.fsClose(doc)), expected);
    // Zero sums print even when the reprint asks to skip them.
    QCOMPARE(dumpDocument(formatter.formatDocument(&doc, true, true)), expected);
}

// Printing needs both a known type and an object of the matching class. Types 5, 3 and 1 belong to
// other printable documents, but the object under test is always a CycleOpenDoc, so the result has
// to be empty.
void TestPrintReports::formatDocumentTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("printed");

    QTest::newRow("shift open") << 2 << true;
    QTest::newRow("type 7") << 7 << false;
    QTest::newRow("type 0") << 0 << false;
    QTest::newRow("type 42") << 42 << false;
    // A shift-open object that reports another document's type is not read as that one.
    QTest::newRow("shift open as shift close") << 5 << false;
    QTest::newRow("shift open as receipt") << 3 << false;
    QTest::newRow("shift open as registration") << 1 << false;
}

void TestPrintReports::formatDocumentTypes()
{
    QFETCH(int, type);
    QFETCH(bool, printed);

    CycleOpenDoc doc;
    fill(doc);
    doc.setType(type);
    const PrintDocumentFormatter formatter(registration());
    const TextPrinterDocument document = formatter.formatDocument(&doc, false, false);
    // An unknown or mismatched document yields an empty result and not an error, so callers can
    // test isEmpty().
    QCOMPARE(document.isEmpty(), !printed);
    if (printed)
        QCOMPARE(dumpDocument(document), dumpDocument(formatter.cycleOpen(doc)));

    // A null pointer also gives an empty document. These last checks do not depend on the row and
    // are repeated for each.
    QVERIFY(formatter.formatDocument(nullptr, true, true).isEmpty());
    const ImpostorDoc impostor;
    QVERIFY(formatter.formatDocument(&impostor, false, false).isEmpty());
}

void TestPrintReports::formatDocumentFlags()
{
    const PrintDocumentFormatter formatter(registration());

    // The skip-zero flag reaches the shift-close and settlement-state reports.
    CycleCloseDoc close;
    fill(close);
    // The arguments are the document, skip-zero and brief, in that order. The last two get
    // opposite values in each call, so a formatter that swapped them would fail here.
    QCOMPARE(dumpDocument(formatter.formatDocument(&close, true, false)),
             dumpDocument(formatter.cycleClose(close, true)));
    QCOMPARE(dumpDocument(formatter.formatDocument(&close, false, true)),
             dumpDocument(formatter.cycleClose(close, false)));
    // The two comparisons above prove something only if the flag changes the output; this makes
    // sure that the shift-close texts differ.
    QVERIFY(dumpDocument(formatter.cycleClose(close, false))
            != dumpDocument(formatter.cycleClose(close, true)));
    CalcReportDoc calc;
    fill(calc);
    QCOMPARE(dumpDocument(formatter.formatDocument(&calc, true, false)),
             dumpDocument(formatter.calcReport(calc, true)));
    QCOMPARE(dumpDocument(formatter.formatDocument(&calc, false, true)),
             dumpDocument(formatter.calcReport(calc, false)));

    // The brief flag reaches the receipt: without it the QR block is there.
    ReceiptDoc receipt;
    fill(receipt);
    const TextPrinterDocument full = formatter.formatDocument(&receipt, true, false);
    const TextPrinterDocument brief = formatter.formatDocument(&receipt, false, true);
    QCOMPARE(dumpDocument(full), dumpDocument(formatter.receipt(&receipt, false)));
    QCOMPARE(dumpDocument(brief), dumpDocument(formatter.receipt(&receipt, true)));
    QCOMPARE(full.size(), brief.size() + 1);
}

// The width check adds up the left and right texts. For the closed shift "СМЕНА 1" has 7
// characters and each dated text 24, with one space between them: 7 + 24 + 1 + 24 = 56. Without
// times it is 7 + 17 = 24, which fits in 34.
void TestPrintReports::xreportShift_data()
{
    QTest::addColumn<bool>("hasShift");
    QTest::addColumn<QString>("statistics");
    QTest::addColumn<QString>("receipts");

    // Open line and close text together (56 characters) exceed the 34 of the line: the close
    // text goes on a line of its own, at the right.
    QTest::newRow("closed shift") << true
                                  << "|СМЕНА 1\\tОТКРЫТА 15.01.2024 09:00\n"
                                     "|\\tЗАКРЫТА 15.01.2024 18:00\n"
                                  << "|ЧЕКОВ ЗА СМЕНУ\\t4\n";
    // Without a shift part both times are null and the texts fit together (24 characters);
    // the receipt number is the default one.
    QTest::newRow("no shift part") << false << "|СМЕНА 1\\tОТКРЫТА  ЗАКРЫТА \n"
                                   << "|ЧЕКОВ ЗА СМЕНУ\\t-1\n";
}

void TestPrintReports::xreportShift()
{
    QFETCH(bool, hasShift);
    QFETCH(QString, statistics);
    QFETCH(QString, receipts);

    FsCounters counters;
    // The shift number comes from the counters: the row without a shift part still prints "СМЕНА
    // 1", though the status then holds no shift.
    counters.setCycle(1);
    XReport report(fdf::DocCycleStatistics);
    fillReport(report, counters, QStringLiteral("0000000001012345"));
    report.setCashier(QStringLiteral("Иванова"));
    CashStatusData cash;
    cash.setCycleIntroductions(2);
    // Amounts are in hundredths: 150000 prints as 1500.00, and the payouts of 5000 as 50.00.
    cash.setCycleIntroductionSumm(150000);
    cash.setCyclePayouts(1);
    cash.setCyclePayoutsSumm(5000);
    cash.setCash(145000);
    report.setCashStatus(cash);

    FsFullStatus status;
    FsStatus storage;
    storage.setPhase(3);
    storage.setSerial(QStringLiteral("9999078900012345"));
    storage.setLastFd(25);
    storage.setWarnings(0x02);
    status.setStatus(storage);
    if (hasShift) {
        CycleStatus shift;
        shift.setCycle(1);
        shift.setReceipt(4);
        status.setCycle(shift);
        status.setCycleOpenDt(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
        status.setCycleCloseDt(QDateTime(QDate(2024, 1, 15), QTime(18, 0)));
    }
    FsTransportState transport;
    transport.setMessagesCount(3);
    transport.setFirstDocDt(QDateTime(QDate(2024, 1, 14), QTime(8, 0)));
    status.setTransport(transport);
    report.setStatus(status);

    // The report's own place is empty: no place line, whatever the registration holds.
    const PrintDocumentFormatter formatter(registration(true));
    // An empty "0 0100403C" block comes between the warnings and the register number;
    // xreportStorage() expects the same pair of headers without any warning.
    QCOMPARE(dumpDocument(formatter.xreport(report, true)),
             QStringLiteral("0 0400403C\n|ООО Ромашка\n|ИНН 7704211201\n|г. Москва\n"
                            "|Статистика за смену\n|15.01.2024 14:30\n"
                            "0 0100403C\n|КАССИР Иванова\n")
                 + statistics
                 + QStringLiteral("|ВНЕСЕНИЙ 2\\tНА СУММУ 1500.00\n|ВЫПЛАТ 1\\tНА СУММУ 50.00\n"
                                  "|НАЛИЧНОСТЬ В КАССЕ\\t1450.00\n|ВСЕГО ФД\\t25\n")
                 // The receipts word follows the report's registration, not the formatter's.
                 + receipts
                 + QStringLiteral("|НЕПЕРЕДАННЫХ ФД\\t3\n|ФД НЕ ПЕРЕДАНЫ С\\t14.01.2024\n"
                                  "0 0400403C\n|Счетчики итогов смены\n"
                                  "0 0100403C\n|ВСЕГО БСО\\t0\n")
                 + zeroKinds(QStringLiteral("КОЛ.БСО"))
                 + QStringLiteral("0 0400403C\n|ЧЕКИ (БСО) КОРРЕКЦИИ\n|ЧЕКОВ(БСО)\\t0\n"
                                  "0 0200403C\n|РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ\n"
                                  "0 0100403C\n"
                                  "0 0100403C\n|РН ККТ\\t0000000001012345\n"
                                  "|ФН\\t9999078900012345\n"));
}

void TestPrintReports::xreportStorage()
{
    FsCounters counters;
    counters.setType(1);
    // In the storage report the same field is printed as the number of closed shifts, "ЗАКРЫТО
    // СМЕН" 12, with no opening or closing times.
    counters.setCycle(12);
    XReport report(fdf::DocFsStatistics);
    fillReport(report, counters, QString());
    report.setPlace(QStringLiteral("Касса 2"));
    // The tag is removed from the text and shows up as a different block header from that of the
    // untagged footer. Header and footer each get a block of their own, around the report's
    // blocks.
    report.setHeader(QStringLiteral("[center]Добро пожаловать[/center]"));
    report.setFooter(QStringLiteral("Спасибо"));
    CashStatusData cash;
    // The storage report reads the Total fields where the shift report reads the Cycle ones. Cash
    // is not set, so it prints as 0.00: it is not worked out from introductions and payouts.
    cash.setTotalIntroductions(7);
    cash.setTotalIntroductionSumm(700000);
    cash.setTotalPayouts(3);
    cash.setTotalPayoutsSumm(12345);
    report.setCashStatus(cash);
    FsFullStatus status;
    FsNotificationsState notifications;
    notifications.setNotSendedCount(6);
    status.setNotifications(notifications);
    report.setStatus(status);

    // A place of its own prints the registration's place; no receipts-in-shift line; a
    // status without a storage part prints its defaults.
    const PrintDocumentFormatter formatter(registration());
    QCOMPARE(dumpDocument(formatter.xreport(report, true)),
             QStringLiteral("0 0400003C\n|Добро пожаловать\n"
                            "0 0400403C\n|ООО Ромашка\n|ИНН 7704211201\n|г. Москва\n"
                            "|МЕСТО РАСЧЕТОВ Магазин\n|Статистика ФН\n|15.01.2024 14:30\n"
                            "0 0100403C\n|ЗАКРЫТО СМЕН\\t12\n"
                            "|ВСЕГО ВНЕСЕНИЙ 7\\tНА СУММУ 7000.00\n"
                            "|ВСЕГО ВЫПЛАТ 3\\tНА СУММУ 123.45\n"
                            "|НАЛИЧНОСТЬ В КАССЕ\\t0.00\n"
                            "|ВСЕГО ФД\\t0\n|НЕПЕРЕДАННЫХ ФД\\t0\n|НЕПЕРЕДАНО УВЕДОМЛЕНИЙ\\t6\n"
                            "0 0400403C\n|Счетчики итогов ФН\n"
                            "0 0100403C\n|ВСЕГО ЧЕКОВ\\t0\n")
                 + zeroKinds()
                 + QStringLiteral("0 0400403C\n|ЧЕКИ (БСО) КОРРЕКЦИИ\n|ЧЕКОВ(БСО)\\t0\n"
                                  "0 0100403C\n"
                                  "0 0100403C\n|РН ККТ\\t\n|ФН\\t\n"
                                  "0 0100003C\n|Спасибо\n"));
}

void TestPrintReports::xreportRussianLocale()
{
    useRussianLocale();
    FsCounters counters;
    FsOperationCounters debit;
    debit.setCount(1);
    debit.setTotalAmount(money(123450));
    counters.setDebit(debit);
    XReport report(fdf::DocCycleStatistics);
    report.setCounters(counters);
    CashStatusData cash;
    cash.setCash(123450);
    report.setCashStatus(cash);
    const PrintDocumentFormatter formatter(registration());
    const QString dump = dumpDocument(formatter.xreport(report, true));
    // Two rules meet in one report: the cash line follows the default locale and prints 1234,50,
    // while counter sums keep the full stop, 1234.50. Neither has a separator between thousands.
    QVERIFY2(dump.contains(QStringLiteral("|НАЛИЧНОСТЬ В КАССЕ\\t1234,50\n")), qPrintable(dump));
    QVERIFY2(dump.contains(QStringLiteral("|СУММА ПРИХ. всего\\t1234.50\n")), qPrintable(dump));
}

// Builds a main() around QCoreApplication, without a GUI. The moc file is included last because it
// needs the complete definition of the Q_OBJECT class above.
QTEST_GUILESS_MAIN(TestPrintReports)
#include "tst_printreports.moc"
