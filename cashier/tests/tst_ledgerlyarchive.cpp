// The cashier program's archive documents: the kinds built from the daemon's maps, their pages
// line by line, the map forms, the operator's receipt, and the maps of the real daemon
// (DaemonFixture on the emulator's archive fixture) read through quillon.

#include "client/tests/support/clienttestsupport.h"
#include "support/ledgerlytestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "utils/formatutils.h"
#include "utils/fsarchivereportbase.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace {

// Compared exactly by registrationPage() and ticketInfo(). It ends without a newline, so each
// expectation adds its own before the first content line.
const QString HEAD = QStringLiteral(
    "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
    "</head><body>");

// The kind's name line of each document type.
QString formLine(int type)
{
    // A type without a case gives a null text, and the checks built on it would then look for an
    // empty centred line. A new document type needs its case here.
    switch (type) {
    case 1:
        return QStringLiteral("Отчет о рег.");
    case 2:
        return QStringLiteral("Отчет об откр. см.");
    case 3:
        return QStringLiteral("Кассовый чек");
    case 4:
        return QStringLiteral("БСО");
    case 5:
        return QStringLiteral("Отчет о закр. см.");
    case 6:
        return QStringLiteral("Отч. о закр. ФН.");
    case 11:
        return QStringLiteral("Отчет о перерег.");
    case 21:
        return QStringLiteral("Отчет о расч.");
    case 31:
        return QStringLiteral("Чек коррекции");
    case 41:
        return QStringLiteral("БСО коррекции");
    default:
        return QString();
    }
}

// The text goes in as it is, so callers can pass markup such as a bold title, or entities when
// they expect escaped output.
QString centered(const QString &text)
{
    return QStringLiteral("<div align=\"center\">%1</div>").arg(text);
}

// The base that the tests copy and then change key by key. Its taxes value 5 has bits 0 and 2 set
// and its mode 7 has bits 0 to 2; registrationPage() expects two tax names and three mode lines
// from them.
QVariantMap registrationMap()
{
    return QVariantMap{{"type", 1},
                       {"hasTicket", 1},
                       {"docNumber", 1},
                       {"fiscalCode", "1234567890"},
                       {"dt", "2024-03-05T10:20:00"},
                       {"ffd", 4},
                       {"ownerInn", "1234567894"},
                       {"regNumber", "0000000001012345"},
                       {"taxes", 5},
                       {"mode", 7},
                       {"extFlags", 0},
                       {"ofdInn", "7704358518"}};
}

// A sample map of every kind, with a ticket.
QVariantMap sampleMap(int type)
{
    // Every kind gets the same keys, including those it does not read, so only "type" can decide
    // which document is built. kinds() relies on this when it checks that a kind ignores a foreign
    // "cycle".
    QVariantMap map = registrationMap();
    map.insert("type", type);
    map.insert("docNumber", 7);
    // Mode 0 replaces the base map's 7, which is an offline registration and would keep the
    // operator's number off the page.
    map.insert("mode", 0);
    map.insert("extFlags", 0x11);
    // 2147483651 is 0x80000003, bits 0, 1 and 31, which a re-registration page lists as 1, 2, 32.
    // It is beyond a signed 32-bit number and is passed as text.
    map.insert("reason", "2147483651");
    map.insert("receiptType", 1);
    // 150050 hundredths, that is 1500.50; kinds() checks the whole value.
    map.insert("amount", QVariantMap{{"rm", 100}, {"value", 150050}});
    map.insert("cycle", 4);
    map.insert("notSendedDocs", 3);
    map.insert("firstNotSendedDocDt", "2024-03-04T00:00:00");
    map.insert("ticket", "0a0b0c");
    map.insert("ticketDt", "2024-03-05T10:21:00");
    return map;
}

// The types that formLine() has a text for; grabs() makes a picture of each.
const int TYPES[] = {1, 2, 3, 4, 5, 6, 11, 21, 31, 41};

// Byte forms as the storage answers them: 05.03.2024 14:07, document 12 or 1, sign 345678.
const QByteArray DT = QByteArray::fromHex("180305 0e07");
// 21 bytes, with the numbers least significant byte first: 0c000000 is document 12, 4e460500 is
// 0x0005464e or 345678, and 1027000000 is 0x2710 or 10000 hundredths, the sum 100.00. byteForms()
// checks these values and cuts the answer short to see it refused.
const QByteArray RECEIPT_ANSWER =
    QByteArray::fromHex("0302") + DT + QByteArray::fromHex("0c000000 4e460500 01 1027000000");
// A long re-registration in the registration-result order: the fields, the reasons (bits 0 and
// 3), then the number and the sign.
const QByteArray REREG_RESULT = DT + QByteArray("1111111111") + QByteArray::fromHex("0000")
                                + QByteArray("0000000001000001") + QByteArray::fromHex("00000000")
                                + QByteArray::fromHex("21 02 00") + QByteArray("2222222222")
                                + QByteArray::fromHex("0000") + QByteArray::fromHex("09000000")
                                + QByteArray::fromHex("01000000 4e460500");

// The text the program's log gained since it held `from` characters.
QString loggedSince(int from)
{
    return ledgerlytest::readAll(ledgerlytest::programLogPath()).mid(from);
}

// A mark to take before the call whose message is wanted. It measures what the same readAll()
// returns to loggedSince(), so the offset fits that text.
int logSize()
{
    return int(ledgerlytest::readAll(ledgerlytest::programLogPath()).size());
}

// The emulator's archive fixture in place of the fixture's seed, with the seed's model record
// and cashiers.
void archiveState(EmuState &state)
{
    // The model and the cashiers are copied out of the old state before the last line overwrites
    // it; the order cannot be turned round.
    EmuState archive = EmuState::archiveFixture();
    archive.model = state.model;
    archive.cashiers = state.cashiers;
    state = archive;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, between initTestCase() and
// cleanupTestCase(). All but daemonMaps() work on maps and bytes made here and need no daemon.
// kinds() runs once for each row of kinds_data().
class TestLedgerlyArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void kinds_data();
    void kinds();
    void unknownTypes();
    void receiptPage();
    void registrationPage();
    void reRegistrationPage();
    void pageLines();
    void maps();
    void ticketInfo();
    void valueSemantics();
    void byteForms();
    void grabs();
    void daemonMaps();

private:
    // Null until daemonMaps() makes it. It is a member and not a local so that cleanupTestCase()
    // can still read the daemon's log and the credentials, even when daemonMaps() stopped at a
    // failed check.
    std::unique_ptr<DaemonFixture> fx_;
};

void TestLedgerlyArchive::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    // Comes before the tests, since unknownTypes() and byteForms() look for their messages in the
    // log's file.
    ledgerlytest::openProgramLog();
}

void TestLedgerlyArchive::cleanupTestCase()
{
    // Null when daemonMaps() did not run, for example when one test function was chosen on the
    // command line; there is then nothing to search for.
    if (fx_) {
        // The archive requests ran as su: neither the password nor the PIN reached a log.
        const QStringList logs = {fx_->daemonLog(),
                                  ledgerlytest::readAll(ledgerlytest::programLogPath())};
        // An empty text is the good result. The search must come before the reset below, because
        // the password and the PIN are taken from the fixture.
        QCOMPARE(ledgerlytest::secretInLogs(logs, fx_->suPassword(), fx_->suPin()), QString());
    }
    fx_.reset();
    LoggerManager::releaseLog();
}

void TestLedgerlyArchive::kinds_data()
{
    // Types 3, 4, 31 and 41 share one class and differ in the two flags alone: neither, form,
    // correction, both. The other kinds have no such flags, and kinds() does not look at the
    // columns for them.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isBso");
    QTest::addColumn<bool>("isCorrection");
    QTest::newRow("1") << 1 << "FsArchiveRegReport" << false << false;
    QTest::newRow("2") << 2 << "FsArchiveReportCycleOpen" << false << false;
    QTest::newRow("3") << 3 << "FsArchiveReportCheck" << false << false;
    QTest::newRow("4") << 4 << "FsArchiveReportCheck" << true << false;
    QTest::newRow("5") << 5 << "FsArchiveReportCycleClose" << false << false;
    QTest::newRow("6") << 6 << "FsArchiveCloseReport" << false << false;
    QTest::newRow("11") << 11 << "FsArchiveReRegReport" << false << false;
    QTest::newRow("21") << 21 << "FsArchiveReportCycleState" << false << false;
    QTest::newRow("31") << 31 << "FsArchiveReportCheck" << false << true;
    QTest::newRow("41") << 41 << "FsArchiveReportCheck" << true << true;
}

void TestLedgerlyArchive::kinds()
{
    QFETCH(int, type);
    QFETCH(QString, kind);
    QFETCH(bool, isBso);
    QFETCH(bool, isCorrection);
    // Built from the map alone; the row's type is the only thing that differs from one run to the
    // next.
    const PFsArchiveReportBase doc = FsArchiveReportBase::createFromMap(sampleMap(type));
    QVERIFY(doc);
    QCOMPARE(int(doc->type()), type);
    QCOMPARE(doc->docNumber(), 7u);
    // The raw bytes and the text lines belong to the byte form, which byteForms() covers; a
    // document made from a map has neither.
    QVERIFY(doc->data().isEmpty());
    QVERIFY(doc->lines().isEmpty());
    // The most derived kind, and no deeper one.
    FsArchiveReportBase *p = doc.data();
    // Maps each class name to whether the object counts as that kind. A cast to a base class
    // succeeds for a derived object too, so the registration and shift opening entries exclude the
    // kinds that derive from them. Without that, type 6 would match two names.
    const QMap<QString, bool> is{
        {"FsArchiveRegReport", dynamic_cast<FsArchiveRegReport *>(p)
                                   && !dynamic_cast<FsArchiveCloseReport *>(p)
                                   && !dynamic_cast<FsArchiveReRegReport *>(p)},
        {"FsArchiveCloseReport", dynamic_cast<FsArchiveCloseReport *>(p) != nullptr},
        {"FsArchiveReRegReport", dynamic_cast<FsArchiveReRegReport *>(p) != nullptr},
        {"FsArchiveReportCheck", dynamic_cast<FsArchiveReportCheck *>(p) != nullptr},
        {"FsArchiveReportCycleOpen", dynamic_cast<FsArchiveReportCycleOpen *>(p)
                                         && !dynamic_cast<FsArchiveReportCycleClose *>(p)},
        {"FsArchiveReportCycleClose", dynamic_cast<FsArchiveReportCycleClose *>(p) != nullptr},
        {"FsArchiveReportCycleState", dynamic_cast<FsArchiveReportCycleState *>(p) != nullptr},
    };
    // keys(true) collects the names whose cast succeeded. Comparing with a list of one also fails
    // when a second kind matches.
    QCOMPARE(is.keys(true), QStringList{kind});
    if (auto *check = dynamic_cast<FsArchiveReportCheck *>(p)) {
        QCOMPARE(check->isBso(), isBso);
        QCOMPARE(check->isCorrection(), isCorrection);
        QCOMPARE(check->amount().value(), qint64(150050));
        QCOMPARE(int(check->receiptType()), 1);
    }
    // The sample map has "cycle" 4 for every type, yet only the shift opening and closing reports
    // take it; the rest, type 21 included, answer 0.
    QCOMPARE(doc->cycle(), quint16(type == 2 || type == 5 ? 4 : 0));
    // A document found by number, not a registration result.
    QVERIFY(doc->toHtml().contains(QStringLiteral("<b>ЗАПРОС ФД ПО НОМЕРУ</b>")));
    QVERIFY(doc->toHtml().contains(centered(formLine(type))));
}

void TestLedgerlyArchive::unknownTypes()
{
    // Numbers below, between and above the known types; each must give a null document and not a
    // base object.
    for (int type : {0, 7, 12, 42, 255})
        QVERIFY(!FsArchiveReportBase::createFromMap({{"type", type}}));
    // A map without "type" is refused the same way.
    QVERIFY(!FsArchiveReportBase::createFromMap({}));
    // The program's log takes the messages here: the warning is looked for in its file.
    const int logged = logSize();
    // Type 2 is valid for createFromMap() but is no registration, so this factory refuses it and
    // logs a warning.
    QVERIFY(!FsArchiveReportBase::createRegDocument(QVariantMap{{"type", 2}}));
    const QString added = loggedSince(logged);
    // The pattern spans three lines of the log: the level, the function's name, and the refused
    // type indented on a line of its own. A dot does not match a newline, so each part has to be
    // on its own line.
    QVERIFY2(QRegularExpression(QStringLiteral("WARNING.*\\n.*createRegDocument.*\\n\\s+2\\n"))
                 .match(added)
                 .hasMatch(),
             qPrintable(added));
    const PFsArchiveReportBase reg = FsArchiveReportBase::createRegDocument(registrationMap());
    QVERIFY(dynamic_cast<FsArchiveRegReport *>(reg.data()));
    QVariantMap rereg = registrationMap();
    rereg.insert("type", 11);
    // The document is a temporary that lives to the end of this expression, so the cast pointer is
    // tested at once and not kept.
    QVERIFY(
        dynamic_cast<FsArchiveReRegReport *>(FsArchiveReportBase::createRegDocument(rereg).data()));
}

void TestLedgerlyArchive::receiptPage()
{
    // Only the keys that a receipt's page needs. The fiscal sign 3456789012 is above 2147483647,
    // so it would come out wrong if it were handled as a signed 32-bit number.
    const PFsArchiveReportBase doc = FsArchiveReportBase::createFromMap(
        {{"type", 3},
         {"hasTicket", 1},
         {"docNumber", 12},
         {"fiscalCode", "3456789012"},
         {"dt", "2024-03-05T10:20:00"},
         {"amount", QVariantMap{{"rm", 100}, {"value", 12345}}}});
    QVERIFY(doc);
    // The whole page line by line, so an added, missing or moved line fails. The value follows its
    // label after a tab, where the registration page has a space; 12345 hundredths appear as
    // 123.45.
    const QStringList expected{
        "<html><head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
        "</head><body>",
        "<div align=\"center\"><b>ЗАПРОС ФД ПО НОМЕРУ</b></div>",
        "<div align=\"center\">Кассовый чек</div>",
        "<div align=\"center\">КВИТАНЦИЯ ОФД ПОЛУЧЕНА</div>",
        "<div align=\"center\">ДАТА\t05.03.24 10:20</div>",
        "<div align=\"center\">ИТОГО\t123.45</div>",
        "<div align=\"center\">ФД\t12</div>",
        "<div align=\"center\"><b>ФП 3456789012</b></div>",
        "</body></html>",
    };
    QCOMPARE(doc->toHtml(), expected.join(QLatin1Char('\n')));

    // With the ticket's bytes the receipt block closes the page; "hasTicket" "true" reads false.
    QVariantMap map = sampleMap(3);
    // parseMap() fills an object that already has values; the new sign and the ticket on the page
    // show that the old ones were replaced.
    doc->parseMap(map);
    QVERIFY(doc->toHtml().endsWith(
        "<div align=\"center\"><b>ФП 1234567890</b></div>\n"
        "<div align=\"center\"><b>КВИТАНЦИЯ</b></div>\n"
        "<div align=\"center\">05.03.2024 10:21 0a0b0c</div>\n</body></html>"));
    // The ticket's bytes stay in the map, so the missing block below shows that the flag decides
    // and not the presence of the bytes.
    map.insert("hasTicket", "true");
    doc->parseMap(map);
    QVERIFY(!doc->hasTicket());
    QVERIFY(doc->toHtml().contains(centered("КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА")));
    QVERIFY(!doc->toHtml().contains("<b>КВИТАНЦИЯ</b>"));
    // A real boolean counts as set, as the number 1 does in the maps above.
    map.insert("hasTicket", true);
    doc->parseMap(map);
    QVERIFY(doc->hasTicket());
}

void TestLedgerlyArchive::registrationPage()
{
    const QVariantMap map = registrationMap();
    const PFsArchiveReportBase found = FsArchiveReportBase::createFromMap(map);
    QVERIFY(found);
    const QString page = found->toHtml();
    // The expected order of the lines between the head and the closing tags. Taxes 5 gives the
    // first and the third bit's names, and mode 7 gives the three right-aligned lines.
    const QString body = QStringList{centered("<b>ЗАПРОС ФД ПО НОМЕРУ</b>"),
                                     centered("Отчет о рег."),
                                     centered("ИНН 1234567894"),
                                     centered("КВИТАНЦИЯ ОФД ПОЛУЧЕНА"),
                                     centered("ДАТА 05.03.24 10:20"),
                                     centered("РНМ 0000000001012345"),
                                     centered("ФД 1"),
                                     centered("СНО ОСН, УСН доход-расход"),
                                     "<div align=\"right\">АВТОНОМНО</div>",
                                     "<div align=\"right\">ШФД</div>",
                                     "<div align=\"right\">АВТ.РЕЖ</div>",
                                     "<div align=\"center\"><b>ФП 1234567890</b></div>"}
                             .join('\n');
    QCOMPARE(page, HEAD + '\n' + body + "\n</body></html>");
    // The map does hold an operator's number, but mode 7 includes offline work, and the page then
    // leaves the operator out.
    QVERIFY(!page.contains("ОФД ИНН"));

    // As a registration result: the other title and no receipt status line.
    const PFsArchiveReportBase result = FsArchiveReportBase::createRegDocument(map);
    // The same map goes through the other factory, so the differences checked below come from how
    // the document was made and not from its data.
    QVERIFY(result);
    const QString resultPage = result->toHtml();
    QVERIFY(resultPage.contains(centered("<b>ЗАПРОС ИТОГОВ ФИСКАЛИЗАЦИИ</b>")));
    QVERIFY(!resultPage.contains("ЗАПРОС ФД ПО НОМЕРУ"));
    QVERIFY(!resultPage.contains("КВИТАНЦИЯ ОФД"));

    // Online with flags: the flag lines, then the operator's number; format 2 has neither.
    QVariantMap online = map;
    // Mode 0x08 is bit 3 alone, without the offline bit, so the operator's line appears. Together
    // with the flags 0x09, bits 0 and 3, three right-aligned lines are expected.
    online.insert("mode", 0x08);
    online.insert("extFlags", 0x09);
    const QString onlinePage = FsArchiveReportBase::createFromMap(online)->toHtml();
    // Joined with newlines into one text, so the check covers the order and the adjacency of the
    // lines as well as their presence. The operator's label and its number have no space between
    // them.
    QVERIFY(onlinePage.contains(centered("СНО ОСН, УСН доход-расход") + '\n'
                                + "<div align=\"right\">ПРИНТЕР В АВТОМАТЕ</div>\n"
                                + "<div align=\"right\">ПОДАКЦИЗНЫЕ ТОВАРЫ</div>\n"
                                + "<div align=\"right\">ККТ ДЛЯ УСЛУГ</div>\n"
                                + centered("ОФД ИНН7704358518")));
    // The mode, the flags and the operator's number are still in the map; the lines go away
    // because of the format alone.
    online.insert("ffd", 2);
    const QString shortPage = FsArchiveReportBase::createFromMap(online)->toHtml();
    QVERIFY(!shortPage.contains("align=\"right\""));
    QVERIFY(!shortPage.contains("ОФД ИНН"));

    // No taxes: the label and its blank; an empty owner's number adds no owner line.
    online.insert("taxes", 0);
    online.insert("ownerInn", "");
    const QString bare = FsArchiveReportBase::createFromMap(online)->toHtml();
    QVERIFY(bare.contains(centered("СНО ")));
    // The space after the label is part of the search, as the owner's line is written with it.
    QVERIFY(!bare.contains("ИНН "));
}

void TestLedgerlyArchive::reRegistrationPage()
{
    QVariantMap map = registrationMap();
    map.insert("type", 11);
    map.insert("mode", 0);
    // 2147483651 is 2147483648 + 2 + 1, so bits 31, 1 and 0 are set; codes count from 1, which
    // gives 1, 2, 32.
    map.insert("reason", "2147483651");
    const QString page = FsArchiveReportBase::createFromMap(map)->toHtml();
    QVERIFY(page.contains(centered("Отчет о перерег.")));
    // Checking the page's end fixes the order: the operator, then the reasons, then the bold sign,
    // with no ticket block since the map has no ticket.
    QVERIFY(page.endsWith(centered("ОФД ИНН7704358518") + '\n'
                          + "<div align=\"left\">ИЗМ. СВЕД. О ККТ\t1, 2, 32</div>\n"
                          + "<div align=\"center\"><b>ФП 1234567890</b></div>\n</body></html>"));

    // Format 1.05: the reason byte.
    map.insert("ffd", 2);
    // 6 is 4 + 2, bits 1 and 2, so the codes are 2 and 3.
    map.insert("reason", "6");
    QVERIFY(FsArchiveReportBase::createFromMap(map)->toHtml().contains(
        "<div align=\"left\">ИЗМ. СВЕД. О ККТ\t2, 3</div>"));

    // Both reason fields 0: the registration report's title and no reason line.
    map.insert("reason", "0");
    // The type is still 11. The title follows the reasons, so formLine(11) would not be found on
    // this page.
    const QString plain = FsArchiveReportBase::createFromMap(map)->toHtml();
    QVERIFY(plain.contains(centered("Отчет о рег.")));
    QVERIFY(!plain.contains("перерег"));
    QVERIFY(!plain.contains("ИЗМ. СВЕД."));
}

// The content lines of the other kinds.
void TestLedgerlyArchive::pageLines()
{
    // The flag is cleared while the ticket's bytes stay in the map, so the body has to start with
    // the line for a missing receipt.
    QVariantMap map = sampleMap(6);
    map.insert("hasTicket", 0);
    const PFsArchiveReportBase close = FsArchiveReportBase::createFromMap(map);
    // headerLines() and bodyLines() give the content alone; the HTML head, the bold sign line and
    // the ticket block are added by toHtml().
    QCOMPARE(close->headerLines(),
             QStringList({centered("<b>ЗАПРОС ФД ПО НОМЕРУ</b>"), centered("Отч. о закр. ФН.")}));
    QCOMPARE(close->bodyLines(),
             QStringList({centered("КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА"), centered("ДАТА\t05.03.24 10:20"),
                          centered("РНМ\t0000000001012345"), centered("ФД\t7"),
                          centered("ФП 1234567890")}));
    // The fiscal sign twice: in the body and in the bold line.
    QCOMPARE(close->toHtml().count("ФП 1234567890"), 2);

    // The sample map has a ticket, and still no ticket line belongs to the body.
    QCOMPARE(FsArchiveReportBase::createFromMap(sampleMap(5))->bodyLines(),
             QStringList({centered("КВИТАНЦИЯ ОФД ПОЛУЧЕНА"), centered("ДАТА\t05.03.24 10:20"),
                          centered("СМЕНА\t4"), centered("ФД\t7")}));
    QCOMPARE(
        FsArchiveReportBase::createFromMap(sampleMap(21))->bodyLines(),
        QStringList({centered("КВИТАНЦИЯ ОФД ПОЛУЧЕНА"), centered("ДАТА\t05.03.24 10:20"),
                     centered("НЕ ОТПРАВЛЕНО ДОКУМЕНТОВ\t3"),
                     centered("ДАТА ПЕРВОГО ДОКУМЕНТА\t04.03.2024 00:00"), centered("ФД\t7")}));
    // Invalid dates are empty texts.
    map = sampleMap(21);
    // A removed key leaves an invalid date. Its line stays with the label and the tab, so the
    // positions 1 and 3 below still hold.
    map.remove("dt");
    map.remove("firstNotSendedDocDt");
    const QStringList lines = FsArchiveReportBase::createFromMap(map)->bodyLines();
    QCOMPARE(lines.at(1), centered("ДАТА\t"));
    QCOMPARE(lines.at(3), centered("ДАТА ПЕРВОГО ДОКУМЕНТА\t"));

    QCOMPARE(reasonCodesText(0), QString());
    // Bit n is written as code n + 1: bits 0, 1 and 31 become 1, 2 and 32.
    QCOMPARE(reasonCodesText(0x80000003u), QStringLiteral("1, 2, 32"));
    QCOMPARE(registrationFlagsTexts(0), QStringList());
    // 0x1FFFF sets the 17 bits 0 to 16 but 13 texts are expected, so the number of set bits does
    // not tell the number of lines.
    QCOMPARE(registrationFlagsTexts(0x1FFFFu),
             QStringList({"ПРИНТЕР В АВТОМАТЕ", "АС БСО", "ККТ ДЛЯ ИНТЕРНЕТ", "ПОДАКЦИЗНЫЕ ТОВАРЫ",
                          "ТМТ", "ККТ ДЛЯ УСЛУГ", "ПРОВЕДЕНИЕ АЗАРТНОЙ ИГРЫ", "ПРОВЕДЕНИЕ ЛОТЕРЕИ",
                          "ЛОМБАРД", "СТРАХОВАНИЕ", "ККТ С ТОРГ. АВТОМАТОМ", "ККТ В ОБЩ. ПИТАНИИ",
                          "ККТ В ОПТ. ТОРГОВЛЕ С ОРГ. И ИП"}));
}

void TestLedgerlyArchive::maps()
{
    // "reason" goes to the bits with format 4, to the low byte with format 2.
    QVariantMap map = registrationMap();
    map.insert("type", 11);
    // 1026 is 0x402, bits 1 and 10, and its low byte is 2. The value is chosen so that the full
    // bits and the low byte differ: 1026 with format 4, 2 with format 2.
    map.insert("reason", "1026");
    auto rereg = FsArchiveReportBase::createFromMap(map).dynamicCast<FsArchiveReRegReport>();
    QCOMPARE(rereg->reasons(), 1026u);
    // Only the field of the map's format is filled; the other one stays 0.
    QCOMPARE(int(rereg->reason()), 0);
    // Written back as text, the form in which it came in.
    QCOMPARE(rereg->toMap().value("reason"), QVariant(QStringLiteral("1026")));
    map.insert("ffd", 2);
    rereg = FsArchiveReportBase::createFromMap(map).dynamicCast<FsArchiveReRegReport>();
    QCOMPARE(rereg->reasons(), 0u);
    QCOMPARE(int(rereg->reason()), 2);
    // With format 2 the upper bits are gone after reading, so 1026 comes back as 2.
    QCOMPARE(rereg->toExternalMap().value("reason"), QVariant(QStringLiteral("2")));

    // Without "ffd": 0, and the operator's number and the flags are neither read nor written.
    map = registrationMap();
    map.remove("ffd");
    // A nonzero value on purpose: the 0 expected below then proves that the key was not read, and
    // not that it was missing.
    map.insert("extFlags", 9);
    auto reg = FsArchiveReportBase::createFromMap(map).dynamicCast<FsArchiveRegReport>();
    // Reading a map without the key gives 0, unlike a newly constructed document, whose format is
    // 4 as valueSemantics() checks.
    QCOMPARE(int(reg->ffd()), 0);
    QVERIFY(reg->ofdInn().isEmpty());
    QCOMPARE(int(reg->extFlags()), 0);
    QVERIFY(!reg->toMap().contains("ofdInn"));
    QVERIFY(!reg->toMap().contains("extFlags"));
    QCOMPARE(reg->toExternalMap().value("ffd"), QVariant(QString()));

    // Format 4 round trip through the internal map.
    reg = FsArchiveReportBase::createFromMap(registrationMap()).dynamicCast<FsArchiveRegReport>();
    // Goes out through toMap() and back through the factory; the comparison with the first object
    // then covers what the two documents hold.
    const auto again =
        FsArchiveReportBase::createFromMap(reg->toMap()).dynamicCast<FsArchiveRegReport>();
    QVERIFY(*again == *reg);
    // The external map names the format by its version text, 4 being "1.2", where the internal map
    // holds the number.
    QCOMPARE(reg->toExternalMap().value("ffd"), QVariant(QStringLiteral("1.2")));
    QCOMPARE(reg->toExternalMap().value("offlineMode"), QVariant(true));
    // The registration is offline, so the external map gives no operator's number. An invalid
    // value is also what value() returns for a key that is not there.
    QCOMPARE(reg->toExternalMap().value("ofdInn"), QVariant());

    // Nulls of the external map, texts of the internal one.
    const PFsArchiveReportBase bare =
        FsArchiveReportBase::createFromMap({{"type", 2}, {"fiscalCode", 0}, {"ticketDt", "x"}});
    // The three fields are empty in three ways: a sign of 0, no ticket at all, and a ticket date
    // that cannot be read.
    const QVariantMap external = bare->toExternalMap();
    for (const char *key : {"fiscalCode", "ticket", "ticketDt"}) {
        // The key itself is checked first, since value() is null for a missing key too and the
        // next check alone would not notice it.
        QVERIFY2(external.contains(key), key);
        QVERIFY2(external.value(key).isNull(), key);
    }
    const QVariantMap internal = bare->toMap();
    QCOMPARE(internal.value("fiscalCode"), QVariant(QStringLiteral("0")));
    QCOMPARE(internal.value("ticket"), QVariant(QString()));
    // The expected text comes from the same formatter given an invalid date, so the test does not
    // fix what that text is.
    QCOMPARE(internal.value("ticketDt"), QVariant(FormatUtils::dtToFullIsoStr(QDateTime())));

    // The check's sum: a map or a decimal text in, the map and the text out.
    auto check = FsArchiveReportBase::createFromMap({{"type", 3}, {"amount", "12.5"}});
    // "12.5" is read as 1250 hundredths, and the external map writes it with two decimals, 12.50.
    QCOMPARE(check->toMap().value("amount").toMap().value("value").toLongLong(), 1250);
    QCOMPARE(check->toExternalMap().value("amount"), QVariant(QStringLiteral("12.50")));
}

void TestLedgerlyArchive::ticketInfo()
{
    OfdTicketInfo ticket;
    // The sign is hexadecimal text in mixed case. It is kept as the three bytes 0a 0b 0c, so it
    // comes back in lower case on the page and in the map.
    ticket.fromMap({{"docNumber", 3}, {"dt", "2024-03-05T10:21:00"}, {"sign", "0A0b0c"}});
    QCOMPARE(ticket.docNumber(), 3u);
    QCOMPARE(ticket.sign(), QByteArray::fromHex("0a0b0c"));
    QCOMPARE(ticket.toHtml(),
             HEAD
                 + "\n<div align=\"right\">\t05.03.2024 10:21</div>\n"
                   "<div align=\"center\">ФД 3</div>\n"
                   "<div align=\"center\"><b>ФПО\t0a0b0c</b></div>\n</body></html>");
    QCOMPARE(ticket.toMap().value("sign"), QVariant(QStringLiteral("0a0b0c")));
    // A ticket has one map form, unlike the archive documents, whose external map differs from the
    // internal one.
    QCOMPARE(ticket.toExternalMap(), ticket.toMap());
    OfdTicketInfo copy;
    copy.fromMap(ticket.toMap());
    QVERIFY(copy == ticket);

    OfdTicketInfo undated;
    // An unreadable date leaves the ticket's first line in place with just its tab.
    undated.fromMap({{"docNumber", 4}, {"dt", "not a date"}});
    QVERIFY(undated.toHtml().contains("\n<div align=\"right\">\t</div>\n"));

    // Texts of the daemon's map reach the page escaped.
    QVariantMap map = registrationMap();
    // Markup in three fields that the page prints; it has to appear as entities, and the last two
    // checks make sure that no raw tag is left.
    map.insert("ownerInn", "<b>1</b>");
    map.insert("regNumber", "<i>2</i>");
    // Online, or the operator's number would not be on the page and its escaping would go
    // untested.
    map.insert("mode", 0);
    map.insert("ofdInn", "<script>");
    const QString page = FsArchiveReportBase::createFromMap(map)->toHtml();
    QVERIFY(page.contains(centered("ИНН &lt;b&gt;1&lt;/b&gt;")));
    QVERIFY(page.contains(centered("РНМ &lt;i&gt;2&lt;/i&gt;")));
    QVERIFY(page.contains(centered("ОФД ИНН&lt;script&gt;")));
    QVERIFY(!page.contains("<b>1</b>"));
    QVERIFY(!page.contains("<script>"));
}

void TestLedgerlyArchive::valueSemantics()
{
    const auto a =
        FsArchiveReportBase::createFromMap(sampleMap(3)).dynamicCast<FsArchiveReportCheck>();
    // A copy of the derived kind and not of the base, so the sum is copied and compared too.
    FsArchiveReportCheck copy(*a);
    QVERIFY(copy == *a);
    // The sum is the only field changed, so the inequality shows that the comparison takes in what
    // the receipt kind adds.
    copy.setAmount(1);
    QVERIFY(copy != *a);
    FsArchiveReportBase first;
    first.setDocNumber(5);
    FsArchiveReportBase second(first);
    QVERIFY(second == first);
    second.setTicket("x");
    QVERIFY(second != first);
    // Exchanges the whole contents: the ticket moves to the first document, and the second is left
    // with the first one's empty ticket.
    first.swap(second);
    QCOMPARE(first.ticket(), QByteArray("x"));
    QVERIFY(second.ticket().isEmpty());
    // The base class answers for the sum as well, with 0, so callers can ask any kind for it.
    QCOMPARE(FsArchiveReportBase().amount().value(), qint64(0));
    QCOMPARE(int(FsArchiveReportBase().ffd()), 4);
}

// The byte-form factories decode as the daemon does (the layouts are shared).
void TestLedgerlyArchive::byteForms()
{
    const PFsArchiveReportBase receipt =
        FsArchiveReportBase::create(3, RECEIPT_ANSWER, {QStringLiteral("line")});
    QVERIFY(receipt);
    QVERIFY(dynamic_cast<FsArchiveReportCheck *>(receipt.data()));
    QVERIFY(receipt->hasTicket());
    // The answer is kept whole beside the decoded fields.
    QCOMPARE(receipt->data(), RECEIPT_ANSWER);
    QCOMPARE(receipt->lines(), QStringList{"line"});
    QCOMPARE(receipt->docNumber(), 12u);
    QCOMPARE(receipt->fiscalCode(), 345678u);
    // The date bytes 18 03 05 0e 07 are hexadecimal: year 24, month 3, day 5, 14:07, taken as
    // local time.
    QCOMPARE(receipt->docDt(), QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));
    QCOMPARE(receipt->amount().value(), qint64(10000));
    QVERIFY(receipt->toHtml().contains(centered("ИТОГО\t100.00")));
    // The answer's first byte is 03, so asking for type 4 has to fail although the bytes are
    // complete.
    QVERIFY(!FsArchiveReportBase::create(4, RECEIPT_ANSWER, {}));
    // Cut after two bytes, and on the next line one byte short of the full 21; both must give null
    // and not a half-filled document.
    QVERIFY(!FsArchiveReportBase::create(3, RECEIPT_ANSWER.left(2), {}));
    QVERIFY(!FsArchiveReportBase::create(3, RECEIPT_ANSWER.left(20), {}));

    // No type is passed in: the factory has to recognise a re-registration in format 4 from the
    // bytes themselves.
    const PFsArchiveReportBase rereg = FsArchiveReportBase::createRegDocument(REREG_RESULT, {});
    QVERIFY(rereg);
    QCOMPARE(int(rereg->type()), 11);
    QCOMPARE(int(rereg->ffd()), 4);
    // 09000000 with the lowest byte first is 9, bits 0 and 3; the page lists them as codes 1 and
    // 4.
    QCOMPARE(rereg.dynamicCast<FsArchiveReRegReport>()->reasons(), 9u);
    QCOMPARE(rereg.dynamicCast<FsArchiveReRegReport>()->ofdInn(), QStringLiteral("2222222222"));
    QCOMPARE(rereg->docNumber(), 1u);
    const QString page = rereg->toHtml();
    QVERIFY(page.contains(centered("<b>ЗАПРОС ИТОГОВ ФИСКАЛИЗАЦИИ</b>")));
    QVERIFY(page.contains(centered("Отчет о перерег.")));
    QVERIFY(page.contains("<div align=\"left\">ИЗМ. СВЕД. О ККТ\t1, 4</div>"));
    // Rebuilt from its own map, the document is the same but for the byte-form fields.
    const PFsArchiveReportBase fromMap = FsArchiveReportBase::createRegDocument(rereg->toMap());
    // The maps and the pages are compared, not the objects, because the raw bytes exist only in
    // the document made from them.
    QCOMPARE(fromMap->toMap(), rereg->toMap());
    QCOMPARE(fromMap->toHtml(), page);

    const int logged = logSize();
    // Five bytes are too few for a registration result; the answer is null and the reason goes to
    // the log.
    QVERIFY(!FsArchiveReportBase::createRegDocument(QByteArray::fromHex("0102030405"), {}));
    QVERIFY2(loggedSince(logged).contains("PARSING ERROR"), qPrintable(loggedSince(logged)));
}

// Each kind's page and a ticket page in a text browser, grabbed.
void TestLedgerlyArchive::grabs()
{
    QTextBrowser browser;
    browser.resize(420, 480);
    browser.show();
    // show() returns before the window is on the screen, so the grabs wait for it here.
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    for (const int type : TYPES) {
        const PFsArchiveReportBase doc = FsArchiveReportBase::createFromMap(sampleMap(type));
        browser.setHtml(doc->toHtml());
        // The plain text has no tags left, so the kind's line is looked for without its centring.
        QVERIFY(browser.toPlainText().contains(formLine(type)));
        QVERIFY(ledgerlytest::saveGrab(&browser, QStringLiteral("archive-%1.png").arg(type)));
    }
    OfdTicketInfo ticket;
    ticket.fromMap({{"docNumber", 3}, {"dt", "2024-03-05T10:21:00"}, {"sign", "0a0b0c0d"}});
    browser.setHtml(ticket.toHtml());
    QVERIFY(browser.toPlainText().contains("ФПО"));
    QVERIFY(ledgerlytest::saveGrab(&browser, QStringLiteral("archive-ticket.png")));
}

// The daemon's own maps through quillon: every document of the emulator's archive fixture.
void TestLedgerlyArchive::daemonMaps()
{
    fx_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    // Called on the fixture's seed state, which archiveState() swaps for the archive documents; it
    // has to be set before prepare().
    options.state = archiveState;
    QVERIFY2(fx_->prepare(options), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
    // The port is taken from the fixture, so this stands after a successful start().
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx_->port());
    clienttest::RecordingApi api;
    // Sends one request as su with printing switched off. The credentials pass through here each
    // time, which is why cleanupTestCase() searches the logs for them.
    const auto run = [this, &api](CoreApiConst::RemoteCommand op, const QVariantMap &params) {
        CoreTransaction t;
        t.setOperation(op);
        t.setCashierLogin(fx_->suLogin());
        t.setCashierPassword(fx_->suPassword());
        t.setParams(params);
        t.setPrintResult(false);
        return api.exec(t);
    };

    QSet<int> types;
    // The fixture's documents are numbered 1 to 11. Each is fetched by number, rebuilt from the
    // daemon's map and checked against the type that the map itself states.
    for (int fd = 1; fd <= 11; ++fd) {
        const CoreApiResult r = run(CoreApiConst::OpFindFsDocument, {{"fd", fd}});
        QVERIFY2(r.isOk(), qPrintable(QStringLiteral("%1: %2").arg(fd).arg(r.descr())));
        const int type = r.data().value("type").toInt();
        const PFsArchiveReportBase doc = FsArchiveReportBase::createFromMap(r.data());
        QVERIFY2(doc, qPrintable(QString::number(fd)));
        QCOMPARE(int(doc->type()), type);
        QCOMPARE(doc->docNumber(), quint32(fd));
        const QString page = doc->toHtml();
        QVERIFY2(page.contains(centered(formLine(type))), qPrintable(page));
        // The registration kinds write the number after a space and the others after a tab, so
        // either form is accepted.
        QVERIFY2(page.contains(centered(QStringLiteral("ФД\t%1").arg(fd)))
                     || page.contains(centered(QStringLiteral("ФД %1").arg(fd))),
                 qPrintable(page));
        types.insert(type);
    }
    QCOMPARE(
        FsArchiveReportBase::createFromMap(run(CoreApiConst::OpFindFsDocument, {{"fd", 2}}).data())
            ->toHtml()
            .contains(centered("Отчет об откр. см.")),
        true);
    // A set, so order and repeats do not count: 11 documents cover nine types. Type 6 is not among
    // them, and its page is tested from a sample map only.
    QCOMPARE(types, QSet<int>({1, 2, 3, 4, 5, 11, 21, 31, 41}));

    const CoreApiResult ticket = run(CoreApiConst::OpFindOfdTicket, {{"fd", 3}});
    QVERIFY2(ticket.isOk(), qPrintable(ticket.descr()));
    OfdTicketInfo info;
    info.fromMap(ticket.data());
    QVERIFY(info.dt().isValid());
    QVERIFY(!info.sign().isEmpty());
    const QString ticketPage = info.toHtml();
    QVERIFY2(ticketPage.contains(centered("ФД 3")), qPrintable(ticketPage));
    // The page must show the same bytes that were read from the daemon's map, as lower-case
    // hexadecimal.
    QVERIFY(ticketPage.contains(
        QStringLiteral("<b>ФПО\t%1</b>").arg(QString::fromLatin1(info.sign().toHex()))));

    // Asks by the registration's number and not by the document's, and the answer goes to
    // createRegDocument(), which sets the other title.
    const CoreApiResult reg = run(CoreApiConst::OpRegArchiveDocument, {{"number", 1}});
    QVERIFY2(reg.isOk(), qPrintable(reg.descr()));
    const PFsArchiveReportBase result = FsArchiveReportBase::createRegDocument(reg.data());
    QVERIFY(result);
    QVERIFY(result->toHtml().contains(centered("<b>ЗАПРОС ИТОГОВ ФИСКАЛИЗАЦИИ</b>")));
    QVERIFY(!result->toHtml().contains("КВИТАНЦИЯ ОФД"));
}

// With Qt Widgets in use the macro makes a QApplication, which the browser in grabs() needs. The
// moc file is included below because the Q_OBJECT class is declared in this source.
QTEST_MAIN(TestLedgerlyArchive)
#include "tst_ledgerlyarchive.moc"
