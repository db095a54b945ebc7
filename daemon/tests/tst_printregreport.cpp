/*
 * Compares the printed text of registration and re-registration reports with expected dumps, for a
 * preview built from a request plus the register's status and for a stored document. Helpers in
 * the unnamed namespace build the inputs and the fixed parts of the expected text; a test changes
 * the fields it is about, runs PrintDocumentFormatter and flattens the result with dumpDocument.
 * In a dump a line such as "0 0200403C" opens a block, a bar starts a text line and a tab appears
 * as a backslash followed by t. A preview prints the current time, which withoutClock masks before
 * whole dumps are compared.
 */
#include <QtTest>

#include "data/cashboxstatus.h"
#include "data/coreregdata.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "fs/fstotalcounters.h"
#include "print/printdocumentformatter.h"
#include "print/printformat.h"
#include "tests/testsupport.h"

#include <QRegularExpression>

using testsupport::dumpDocument;

namespace {
// The report title continues this block, so the tests append it directly, with no block header in
// between. The closing line break is needed for that.
const QString OWNER = QStringLiteral("0 0400403C\n|ООО Ромашка\n|ИНН 7704211201\n|г. Москва\n"
                                     "|МЕСТО РАСЧЕТОВ Магазин\n|КАССИР Иванова\n");
const QString OFD =
    QStringLiteral("|ИНН ОФД\\t7704358518\n|ОФД\\tОФД\n|САЙТ ФНС\\twww.nalog.gov.ru\n"
                   "|ЭЛ.АДР.ОТПРАВИТЕЛЯ\\tshop@example.org\n");

// A registration request with every text, the tax systems ОСН and ПАТЕНТ and no mode, condition
// or reason.
template<typename Reg>
void fillRequest(Reg &reg)
{
    // A template because the same values go into the IncomingReg of a preview and the CoreRegData
    // of a stored document, which lets both kinds of report share OWNER, OFD and the tax line.
    reg.setOwnerName(QStringLiteral("ООО Ромашка"));
    reg.setOwnerInn(QStringLiteral("7704211201"));
    reg.setAddress(QStringLiteral("г. Москва"));
    reg.setPlace(QStringLiteral("Магазин"));
    reg.setCashier(QStringLiteral("Иванова"));
    reg.setOfdInn(QStringLiteral("7704358518"));
    reg.setOfdName(QStringLiteral("ОФД"));
    reg.setFtsSite(QStringLiteral("www.nalog.gov.ru"));
    reg.setEmail(QStringLiteral("shop@example.org"));
    reg.setRegNumber(QStringLiteral("0000000001012345"));
    reg.setTaxes(fdf::TaxOsn | fdf::TaxPatent);
}

IncomingReg request()
{
    IncomingReg reg;
    fillRequest(reg);
    return reg;
}

// The register's status: a storage with its last document, phase 3 when fiscal, else 1.
CashboxStatus status(bool fiscal, quint32 lastFd = 5, quint8 supportedFfd = 4,
                     bool withStorage = true)
{
    FsStatus storage;
    storage.setPhase(fiscal ? 3 : 1);
    storage.setSerial(QStringLiteral("9999078900012345"));
    // The preview prints the number of the document still to be written, lastFd + 1: the default 5
    // becomes "ФД 6" in the expected text.
    storage.setLastFd(lastFd);
    FsFullStatus fs;
    // Left out, the serial and last document number set above never reach the report: it prints no
    // storage number and falls back to document 1. The supported format below still prints,
    // because it belongs to the full status and not to this part.
    if (withStorage)
        fs.setStatus(storage);
    fs.setSupportedFfd(supportedFfd);
    ModelData model;
    model.setVersion(QStringLiteral("001"));
    model.setSerial(QStringLiteral("0000000000123456"));
    CashboxStatus result;
    result.setFs(fs);
    result.setModelData(model);
    return result;
}

// The preview's clock line as "<now>".
QString withoutClock(QString dump)
{
    // Matches the time only directly under a "0 0200403C" header, so a clock printed elsewhere
    // stays unmasked and the comparison fails. The header is captured and put back as \1, since
    // the block structure is itself compared.
    static const QRegularExpression clock(
        QStringLiteral("(0 0200403C\\n)\\|\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\\n"));
    return dump.replace(clock, QStringLiteral("\\1|<now>\n"));
}

QString versionBlock(const QString &fsFfd, const QString &fd)
{
    return QStringLiteral("|ФФД ККТ\\t1.2\n|ФФД ФН\\t%1\n|Номер версии формата ФД\\t1.2\n"
                          "|ВЕР.ККТ\\t001\n|РН ККТ\\t0000000001012345\n|ЗН ККТ\\t0000000000123456\n"
                          "|ФД %2\\tФН 9999078900012345\n")
        .arg(fsFfd, fd);
}

CoreRegData storedRegistration(quint32 reasons)
{
    CoreRegData reg;
    fillRequest(reg);
    reg.setReasons(QFlags<fdf::Reason>::fromInt(static_cast<int>(reasons)));
    reg.setSerial(QStringLiteral("0000000000654321"));
    // The three format codes differ so that a mix-up between their lines shows: 4 prints as 1.2
    // for the register, 3 as 1.1 for the storage and 1 as 1.05 for the document format, as in
    // STORED_TAIL.
    reg.setCashboxFfd(4);
    reg.setFsFfd(3);
    reg.setFfd(1);
    reg.setRegisteredWithVersion(QStringLiteral("002"));
    reg.setKeysResource(0);
    return reg;
}

void fillStored(BaseRegDoc &doc, quint32 reasons)
{
    doc.setCoreRegData(storedRegistration(reasons));
    doc.setDt(QDateTime(QDate(2024, 1, 15), QTime(10, 5)));
    doc.setDocNumber(1);
    doc.setFsNumber(QStringLiteral("9999078900012345"));
    doc.setFiscalCode(12345);
}

// Starts inside an open block: the version lines join the reasons line, or the block reopened
// after the counters. Unlike versionBlock() it ends with the "ФП" line, 12345 padded to ten
// digits, in a block of its own.
const QString STORED_TAIL =
    QStringLiteral("|ФФД ККТ\\t1.2\n|ФФД ФН\\t1.1\n|Номер версии формата ФД\\t1.05\n"
                   "|ВЕР.ККТ\\t002\n|РН ККТ\\t0000000001012345\n|ЗН ККТ\\t0000000000654321\n"
                   "|РЕСУРС КЛЮЧЕЙ\\t0\n|ФД 1\\tФН 9999078900012345\n"
                   "0 0C00403C\n|ФП 0000012345\n");
} // namespace

// QtTest runs the private slots in declaration order and pairs a function with the one named the
// same plus _data, calling it once for each row. Renaming a test means renaming both.
class TestPrintRegReport : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() before each test function and each data row. Some tests here change the
    // default QLocale, which belongs to the whole process, so the print settings have to be
    // prepared every time and not once at the start.
    void init() { testsupport::usePrintDefaults(); }

    void preprint();
    void preprintTitle_data();
    void preprintTitle();
    void preprintModes_data();
    void preprintModes();
    void preprintUsage_data();
    void preprintUsage();
    void preprintVersions_data();
    void preprintVersions();
    void stored_data();
    void stored();
    void storedBlankValues();
};

void TestPrintRegReport::preprint()
{
    IncomingReg reg = request();
    reg.setAutoMode(true);
    reg.setEncriptionMode(true);
    reg.setBoxId(QStringLiteral("A1"));
    reg.setExtFlags(0x24);
    // Bit n prints as the number n + 1: 0x09 has bits 0 and 3 set and gives "1, 4".
    reg.setReasons(QFlags<fdf::Reason>::fromInt(0x09));
    const QString expected = OWNER
                             + QStringLiteral("|Отчет о перерег.\n|(Предварительная печать)\n"
                                              "0 0200403C\n|<now>\n|АВТ.РЕЖ\n|ШФД\n"
                                              "0 0100403C\n")
                             + OFD
                             + QStringLiteral("|АВТОМАТ\\tA1\n|СНО\\tОСН, ПАТЕНТ\n"
                                              "0 0200403C\n|АС БСО\n|ККТ ДЛЯ ИНТЕРНЕТ\n"
                                              "|ИЗМ. СВЕД. О ККТ\\t1, 4\n")
                             + versionBlock(QStringLiteral("1.2"), QStringLiteral("6"));
    // The formatter's own registration data plays no part.
    RegData other;
    other.setOwnerName(QStringLiteral("другой"));
    const PrintDocumentFormatter formatter(other);
    QCOMPARE(withoutClock(dumpDocument(formatter.regReportPreprint(reg, status(false)))), expected);
    // The same text is expected under a Russian default locale: the date and versions such as
    // "1.2" must not pick up locale formatting.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(withoutClock(dumpDocument(formatter.regReportPreprint(reg, status(false)))), expected);
}

// The title says re-registration if the request has a reason or if the storage status reports the
// fiscal phase. The row without a storage status asks for fiscal as well, to show that the phase
// has no effect once that status is left out.
void TestPrintRegReport::preprintTitle_data()
{
    QTest::addColumn<quint32>("reasons");
    QTest::addColumn<bool>("fiscal");
    QTest::addColumn<bool>("withStorage");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reasonLine");

    QTest::newRow("registration") << 0u << false << true << "Отчет о рег."
                                  << "";
    QTest::newRow("no storage status") << 0u << true << false << "Отчет о рег."
                                       << "";
    QTest::newRow("no reason, storage fiscal") << 0u << true << true << "Отчет о перерег."
                                               << "";
    QTest::newRow("storage change") << 0x01u << false << true << "Отчет о перерег."
                                    << "|ИЗМ. СВЕД. О ККТ\\t1\n";
    // Bit 31 prints as 32, so the highest reason bit has to survive the conversion to a signed int
    // in the test.
    QTest::newRow("bit 31") << 0x80000000u << true << true << "Отчет о перерег."
                            << "|ИЗМ. СВЕД. О ККТ\\t32\n";
}

void TestPrintRegReport::preprintTitle()
{
    QFETCH(quint32, reasons);
    QFETCH(bool, fiscal);
    QFETCH(bool, withStorage);
    QFETCH(QString, title);
    QFETCH(QString, reasonLine);

    IncomingReg reg = request();
    reg.setReasons(QFlags<fdf::Reason>::fromInt(static_cast<int>(reasons)));
    const PrintDocumentFormatter formatter{RegData()};
    const QString dump = withoutClock(
        dumpDocument(formatter.regReportPreprint(reg, status(fiscal, 5, 4, withStorage))));
    const QString fd = withStorage ? QStringLiteral("6") : QStringLiteral("1");
    QString tail = versionBlock(QStringLiteral("1.2"), fd);
    if (!withStorage)
        tail.replace(QStringLiteral("ФН 9999078900012345"), QStringLiteral("ФН "));
    QCOMPARE(dump, OWNER
                       + QStringLiteral("|%1\n|(Предварительная печать)\n"
                                        "0 0200403C\n|<now>\n0 0100403C\n")
                             .arg(title)
                       + OFD + QStringLiteral("|СНО\\tОСН, ПАТЕНТ\n0 0200403C\n") + reasonLine
                       + tail);
}

void TestPrintRegReport::preprintModes_data()
{
    QTest::addColumn<bool>("autoMode");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("boxId");
    QTest::addColumn<int>("taxes");
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QString>("left");

    // Offline: none of the four operator lines, "АВТОНОМНО" among the modes.
    QTest::newRow("offline") << false << true << "A1" << 1 << "|АВТОНОМНО\n"
                             << "|СНО\\tОСН\n";
    // Automatic mode without a device number: the mode, not the device line.
    QTest::newRow("auto without box") << true << false << "" << 1 << "|АВТ.РЕЖ\n"
                                      << OFD + "|СНО\\tОСН\n";
    // A device number alone prints nothing; its line needs automatic mode as well, as in
    // preprint().
    QTest::newRow("box without auto") << false << false << "A1" << 1 << "" << OFD + "|СНО\\tОСН\n";
    // Tax bits above 5 only still print the line, with nothing after the tab.
    QTest::newRow("unnamed tax bits") << false << false << "" << 0xC0 << "" << OFD + "|СНО\\t\n";
    // Nothing applies: the block is there without lines.
    QTest::newRow("empty block") << false << true << "" << 0 << "|АВТОНОМНО\n"
                                 << "";
}

void TestPrintRegReport::preprintModes()
{
    QFETCH(bool, autoMode);
    QFETCH(bool, offline);
    QFETCH(QString, boxId);
    QFETCH(int, taxes);
    QFETCH(QString, modes);
    QFETCH(QString, left);

    IncomingReg reg = request();
    reg.setAutoMode(autoMode);
    reg.setOfflineMode(offline);
    reg.setBoxId(boxId);
    reg.setTaxes(taxes);
    const PrintDocumentFormatter formatter{RegData()};
    const QString dump =
        withoutClock(dumpDocument(formatter.regReportPreprint(reg, status(false))));
    // The expected piece runs on to the next block's header, so an extra line in the left block
    // breaks the match even though the test looks for just a part of the dump.
    const QString expected = QStringLiteral("0 0200403C\n|<now>\n") + modes
                             + QStringLiteral("0 0100403C\n") + left
                             + QStringLiteral("0 0200403C\n");
    QVERIFY2(dump.contains(expected), qPrintable(dump));
}

// The column right is everything after the tax line. Conditions, reasons and versions use the same
// block format and share one block if there is a named condition or no condition at all. 0x10004
// is bits 2 and 16, hence two condition lines.
void TestPrintRegReport::preprintUsage_data()
{
    QTest::addColumn<quint32>("usage");
    QTest::addColumn<quint32>("reasons");
    QTest::addColumn<QString>("right");

    QTest::newRow("no conditions, no reasons")
        << 0u << 0u << "0 0200403C\n" + versionBlock("1.2", "6");
    QTest::newRow("named conditions")
        << 0x10004u << 0u
        << "0 0200403C\n|АС БСО\n|ККТ В ОПТ. ТОРГОВЛЕ С ОРГ. И ИП\n" + versionBlock("1.2", "6");
    // Unnamed bits only: an empty block of its own; the reasons and versions join each other.
    QTest::newRow("unnamed conditions only")
        << 0x01u << 0x40u
        << "0 0200403C\n0 0200403C\n|ИЗМ. СВЕД. О ККТ\\t7\n" + versionBlock("1.2", "6");
}

void TestPrintRegReport::preprintUsage()
{
    QFETCH(quint32, usage);
    QFETCH(quint32, reasons);
    QFETCH(QString, right);

    IncomingReg reg = request();
    reg.setExtFlags(usage);
    reg.setReasons(QFlags<fdf::Reason>::fromInt(static_cast<int>(reasons)));
    const PrintDocumentFormatter formatter{RegData()};
    const QString dump =
        withoutClock(dumpDocument(formatter.regReportPreprint(reg, status(false))));
    const QString taxLine = QStringLiteral("|СНО\\tОСН, ПАТЕНТ\n");
    QCOMPARE(dump.mid(dump.indexOf(taxLine) + taxLine.size()), right);
}

void TestPrintRegReport::preprintVersions_data()
{
    QTest::addColumn<quint32>("lastFd");
    QTest::addColumn<int>("ffd");
    QTest::addColumn<QString>("block");

    QTest::newRow("ffd 1.05") << 5u << 1 << versionBlock("1.05", "6");
    QTest::newRow("ffd 1.1") << 0u << 3 << versionBlock("1.1", "1");
    QTest::newRow("ffd 2") << 5u << 2 << versionBlock("", "6");
    QTest::newRow("ffd 0") << 5u << 0 << versionBlock("", "6");
    // The next number wraps at 32 bits.
    QTest::newRow("last number") << 0xFFFFFFFFu << 4 << versionBlock("1.2", "0");
}

void TestPrintRegReport::preprintVersions()
{
    QFETCH(quint32, lastFd);
    QFETCH(int, ffd);
    QFETCH(QString, block);

    const PrintDocumentFormatter formatter{RegData()};
    const QString dump =
        dumpDocument(formatter.regReportPreprint(request(), status(false, lastFd, quint8(ffd))));
    // The clock needs no masking, as only the end of the dump is compared. Including the header
    // shows that no condition or reason line comes before the versions.
    QVERIFY2(dump.endsWith(QStringLiteral("0 0200403C\n") + block), qPrintable(dump));
}

// The column middle lies between the tax line and STORED_TAIL. "(КОПИЯ)" has no bar in front
// because it is part of the title's text line, after a line break inside it.
void TestPrintRegReport::stored_data()
{
    QTest::addColumn<bool>("reRegistration");
    QTest::addColumn<quint32>("reasons");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("middle");

    const QString right = QStringLiteral("0 0200403C\n");
    QTest::newRow("registration") << false << 0u << false << "|Отчет о рег.\n" << right;
    QTest::newRow("registration copy") << false << 0u << true << "|Отчет о рег.\n(КОПИЯ)\n"
                                       << right;
    // A registration document with a reason prints the line but never counters.
    QTest::newRow("registration with a reason") << false << 0x01u << false << "|Отчет о рег.\n"
                                                << right + "|ИЗМ. СВЕД. О ККТ\\t1\n";
    QTest::newRow("re-registration without a reason")
        << true << 0u << false << "|Отчет о перерег.\n"
        << right;
    // With a reason: the reasons line, the counters, then the versions. The counters take the
    // strict-reporting wording of the formatter's registration.
    QTest::newRow("re-registration with a reason")
        << true << 0x08u << true << "|Отчет о перерег.\n(КОПИЯ)\n"
        << right
               + "|ИЗМ. СВЕД. О ККТ\\t4\n"
                 "0 0400403C\n|Счетчики итогов ФН\n"
                 "0 0100403C\n|ВСЕГО БСО\\t2\n"
                 "|КОЛ.БСО ПРИХ.\\t0\n|СУММА ПРИХ. всего\\t0.00\n"
                 "|КОЛ.БСО ВОЗВР. ПРИХ.\\t0\n|СУММА ВОЗВР. ПРИХ. всего\\t0.00\n"
                 "|КОЛ.БСО РАСХ.\\t0\n|СУММА РАСХ. всего\\t0.00\n"
                 "|КОЛ.БСО ВОЗВР. РАСХ.\\t0\n|СУММА ВОЗВР. РАСХ. всего\\t0.00\n"
                 "0 0400403C\n|\n|ЧЕКОВ(БСО)\\t0\n"
               + right;
}

void TestPrintRegReport::stored()
{
    QFETCH(bool, reRegistration);
    QFETCH(quint32, reasons);
    QFETCH(bool, copy);
    QFETCH(QString, title);
    QFETCH(QString, middle);

    std::unique_ptr<BaseRegDoc> doc;
    if (reRegistration) {
        // The counters are set through a ReRegDoc pointer before the object is handed to doc,
        // which is typed as the base class and owns it from then on.
        auto *rereg = new ReRegDoc;
        FsTotalCounters counters;
        counters.setType(1);
        // Printed as a total of 2 although each operation kind below has a count of 0: the total
        // is not added up from the kinds.
        counters.setCount(2);
        rereg->setFsCounters(counters);
        doc.reset(rereg);
    } else {
        doc.reset(new RegDoc);
    }
    fillStored(*doc, reasons);
    doc->setIsCopy(copy);

    RegData bso;
    bso.extFlags().setFosaCashbox(true);
    const PrintDocumentFormatter formatter(bso);
    const QString expected = OWNER + title
                             + QStringLiteral("0 0200403C\n|15.01.2024 10:05\n0 0100403C\n") + OFD
                             + QStringLiteral("|СНО\\tОСН, ПАТЕНТ\n") + middle + STORED_TAIL;
    // Zero sums are expected here as 0.00, and again from formatDocument() below, even though its
    // skip-zero flag is set.
    QCOMPARE(dumpDocument(formatter.regReport(doc.get())), expected);
    // The reprint of a stored document takes the same road.
    QCOMPARE(dumpDocument(formatter.formatDocument(doc.get(), true, true)), expected);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(dumpDocument(formatter.regReport(doc.get())), expected);
}

void TestPrintRegReport::storedBlankValues()
{
    RegDoc doc;
    CoreRegData reg = storedRegistration(0);
    reg.setCashboxFfd(2);
    reg.setFsFfd(0);
    reg.setFfd(2);
    doc.setCoreRegData(reg);
    const PrintDocumentFormatter formatter{RegData()};
    // textLines() gives the raw text, so the strings below contain a real tab and not the
    // backslash and t of a dump.
    const QStringList lines = formatter.regReport(&doc).textLines();
    // No valid date: an empty first line of the modes; version codes without a text.
    QCOMPARE(lines.mid(lines.indexOf(QStringLiteral("Отчет о рег.")) + 1, 1), QStringList{""});
    QVERIFY(lines.contains(QStringLiteral("ФФД ККТ\t")));
    QVERIFY(lines.contains(QStringLiteral("ФФД ФН\t")));
    QVERIFY(lines.contains(QStringLiteral("Номер версии формата ФД\t")));
    QCOMPARE(lines.last(), QStringLiteral("ФП 0000000000"));
}

// Generates a main() with a QCoreApplication, so no display is needed. The .moc include below has
// to stay, because the Q_OBJECT class is defined in a .cpp and its meta-object code is compiled in
// that way.
QTEST_GUILESS_MAIN(TestPrintRegReport)
#include "tst_printregreport.moc"
