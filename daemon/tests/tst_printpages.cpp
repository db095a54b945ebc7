/*
 * Checks the welcome page, the self-test page and the page confirming a written serial number. A
 * test builds a CashboxStatus by hand, passes it to a PrintDocumentFormatter and compares a text
 * dump of the blocks with an expected string. In that dump a block opens with a header line
 * starting with its kind, then its text lines follow behind a bar, with a tab written as a
 * backslash and a t. The tests share one temporary data folder, filled by initTestCase(), and a
 * replaceable list of network interfaces. Values that change between runs, such as the clock, are
 * masked before comparing.
 */
#include <QtTest>

#include "data/cashboxstatus.h"
#include "print/printdocumentformatter.h"
#include "print/printformat.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"
#include "utils/networkinterfaces.h"

#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

using testsupport::dumpBlocks;
using testsupport::dumpDocument;

// Needed for the QList<NetworkInterfaceInfo> test column: Qt derives the list's metatype from that
// of its element.
Q_DECLARE_METATYPE(NetworkInterfaceInfo)

namespace {
const QString SERIAL = QStringLiteral("0000000000123456");

// A register whose storage is fiscalised under its own serial, or one without a registration.
CashboxStatus cashbox(bool registered, const QString &ipAddress, const QString &serial = SERIAL)
{
    ModelData model;
    model.setModel(17);
    model.setSrvModel(2);
    model.setModelName(QStringLiteral("Касса-Ф"));
    model.setVersion(QStringLiteral("001"));
    model.setSerial(serial);

    FsStatus storageStatus;
    // The phase separates the two cases. The owner data below is filled in both times, so its
    // absence from the unregistered rows' expected pages comes from the status and not from empty
    // fields.
    storageStatus.setPhase(registered ? 3 : 1);
    storageStatus.setSerial(QStringLiteral("9999078900012345"));
    FsFullStatus fs;
    fs.setStatus(storageStatus);
    fs.setCashboxSerial(serial);

    RegData reg;
    reg.setOwnerName(QStringLiteral("ООО Ромашка"));
    reg.setAddress(QStringLiteral("г. Москва"));
    reg.setPlace(QStringLiteral("Магазин"));
    reg.setOwnerInn(QStringLiteral("7704211201"));
    reg.setRegNumber(QStringLiteral("0000000001012345"));

    DeviceStatus dev;
    dev.setIpAddress(ipAddress);

    CashboxStatus status;
    status.setModelData(model);
    status.setFs(fs);
    status.setRegData(reg);
    status.setDev(dev);
    return status;
}

// Up and not a loopback unless told otherwise, so a row needs just a name and a type for a usable
// interface. Both name fields get the same text, so the rows do not depend on which of them is
// printed.
NetworkInterfaceInfo interface(const QString &name, QNetworkInterface::InterfaceType type,
                               bool up = true, bool loopback = false)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.humanReadableName = name;
    info.type = type;
    info.up = up;
    info.loopback = loopback;
    return info;
}

// The page's clock line, which the tests cannot fix, as "<now>".
QString withoutClock(QString dump)
{
    // The dump writes a tab as two characters, a backslash and a t, which is why the pattern
    // escapes the backslash, while the line end is a real newline. For example, a line with
    // 15.01.2024 and 14:30:05 becomes |<now>. A clock in another shape is left alone and then
    // fails the comparison.
    static const QRegularExpression clock(
        QStringLiteral("\\|\\d\\d\\.\\d\\d\\.\\d{4}\\\\t\\d\\d:\\d\\d:\\d\\d\\n"));
    return dump.replace(clock, QStringLiteral("|<now>\n"));
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so a caller that
    // needs the file must check the content, as initTestCase() does.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString STARS = QString(34, QLatin1Char('*'));
} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around every data row. A _data slot
// fills the table for the slot of the same name after initTestCase() has run, which is why
// logoCopy_data() can use logo_.
class TestPrintPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    // A default-constructed Provider replaces the test's lambda, so its interface list does not
    // stay installed after the row.
    void cleanup() { NetworkInterfaces::setProvider(NetworkInterfaces::Provider()); }

    void welcome_data();
    void welcome();
    void welcomeWithoutSerial();
    void logoCopy_data();
    void logoCopy();
    void internetLine_data();
    void internetLine();
    void selfTest();
    void serialWritten();

private:
    // Removed from disk when the test object is destroyed, so it outlives all the tests.
    QTemporaryDir data_;
    // The logo's bytes as the first welcome page put them on disk; logoCopy() compares with them
    // and takes its file sizes from them.
    QByteArray logo_;
};

void TestPrintPages::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(data_.isValid());
    // Must come before the first use of the formatter and AppDirectories, so that the data folder
    // they look up is the temporary one.
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    // Makes the folders and puts the logo in place once.
    const PrintDocumentFormatter formatter{RegData()};
    formatter.welcome(CashboxStatus());
    logo_ = readAll(AppDirectories().logoPath());
    // An empty reference from a failed read would make the logoCopy() rows meaningless, so the run
    // stops here. The four bytes begin the PNG signature.
    QVERIFY(logo_.startsWith("\x89PNG"));
}

void TestPrintPages::init()
{
    // Both setters are static and their effect outlasts a test, so they are repeated for each row.
    // selfTest() relies on the empty list for its "no connection" line.
    PrintFormat::setDefaultWidth(60);
    NetworkInterfaces::setProvider([] { return QList<NetworkInterfaceInfo>(); });
}

void TestPrintPages::welcome_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("last");

    // The addresses come as one comma-separated string and print as one IP line each, in the given
    // order.
    QTest::newRow("registered") << true << "10.0.0.5,192.168.1.2"
                                << "0 0400203C\n|ООО Ромашка\n|г. Москва\n|Магазин\n"
                                   "|ИНН\\t7704211201\n|РНМ\\t0000000001012345\n"
                                   "|IP\\t10.0.0.5\n|IP\\t192.168.1.2\n";
    QTest::newRow("registered without addresses")
        << true << ""
        << "0 0400203C\n|ООО Ромашка\n|г. Москва\n|Магазин\n"
           "|ИНН\\t7704211201\n|РНМ\\t0000000001012345\n";
    // An empty entry (a trailing comma) gives no line; the others print untrimmed.
    QTest::newRow("unregistered, trailing comma") << false << "10.0.0.5,"
                                                  << "0 0C00203C\n|IP\\t10.0.0.5\n";
    QTest::newRow("unregistered, blank entry") << false << " ,10.0.0.6 "
                                               << "0 0C00203C\n|IP\\t10.0.0.6 \n";
    QTest::newRow("unregistered, nothing") << false << ""
                                           << "0 0C00203C\n";
}

void TestPrintPages::welcome()
{
    QFETCH(bool, registered);
    QFETCH(QString, ip);
    QFETCH(QString, last);

    // The formatter gets empty registration data, so the owner lines can come from the status
    // alone.
    const PrintDocumentFormatter formatter{RegData()};
    const TextPrinterDocument page = formatter.welcome(cashbox(registered, ip));
    // arg() replaces both %1 with the star line. The row's own text is added afterwards, so it is
    // not searched for place markers.
    QCOMPARE(withoutClock(dumpDocument(page)),
             QStringLiteral("1 0400003C 0x0\n"
                            "0 0C00403C\n|%1\n|Касса-Ф 001\n|ЗН\\t0000000000123456\n|<now>\n|%1\n")
                     .arg(STARS)
                 + last);
    // The logo block names the file only; the printing path loads it.
    QCOMPARE(page.blocks().first().bitmap().fileName(), AppDirectories().logoPath());
}

void TestPrintPages::welcomeWithoutSerial()
{
    const PrintDocumentFormatter formatter{RegData()};
    // The empty third argument replaces SERIAL in both the model and the storage. The ЗН line
    // disappears, and the last block remains as a header with no lines.
    const TextPrinterDocument page = formatter.welcome(cashbox(false, QString(), QString()));
    QCOMPARE(withoutClock(dumpDocument(page)),
             QStringLiteral("1 0400003C 0x0\n0 0C00403C\n|%1\n|Касса-Ф 001\n|<now>\n|%1\n"
                            "0 0C00203C\n")
                 .arg(STARS));
}

void TestPrintPages::logoCopy_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("replaced");

    // An empty array stands for no file, since logoCopy() writes nothing for it.
    QTest::newRow("missing") << QByteArray() << true;
    QTest::newRow("one byte") << QByteArray("x") << true;
    QTest::newRow("longer") << QByteArray(logo_.size() + 1, 'y') << true;
    // The size decides, not the content: one byte more than the logo gets the file replaced, while
    // other bytes of the same length stay.
    QTest::newRow("same size, other bytes") << QByteArray(logo_.size(), 'z') << false;
}

void TestPrintPages::logoCopy()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, replaced);

    const QString path = AppDirectories().logoPath();
    // Clears what the previous row left; for the "missing" row this is the whole setup.
    QFile::remove(path);
    if (!before.isEmpty()) {
        // The end of this block closes the file. Were it still open when the page is built,
        // buffered bytes could be missing from its size on disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), before.size());
    }
    const PrintDocumentFormatter formatter{RegData()};
    formatter.welcome(cashbox(true, QString()));
    QCOMPARE(readAll(path), replaced ? logo_ : before);
}

void TestPrintPages::internetLine_data()
{
    QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
    QTest::addColumn<QString>("line");

    using I = QNetworkInterface;
    QTest::newRow("none") << QList<NetworkInterfaceInfo>() << "Нет связи с Интернет";
    QTest::newRow("loopback and down only")
        << QList<NetworkInterfaceInfo>{interface(QStringLiteral("lo"), I::Loopback, true, true),
                                       interface(QStringLiteral("eth0"), I::Ethernet, false)}
        << "Нет связи с Интернет";
    // wlan0 is expected although eth0 comes first and is up as well; the loopback entry does not
    // count.
    QTest::newRow("wired, then wireless")
        << QList<NetworkInterfaceInfo>{interface(QStringLiteral("eth0"), I::Ethernet),
                                       interface(QStringLiteral("wlan0"), I::Wifi),
                                       interface(QStringLiteral("lo"), I::Loopback, true, true)}
        << "Интернет:\\twlan0 (WiFi)";
    QTest::newRow("wired") << QList<NetworkInterfaceInfo>{interface(QStringLiteral("eth0"),
                                                                    I::Ethernet)}
                           << "Интернет:\\teth0 (ethernet)";
    // A type without a label prints the bare name, with no brackets.
    QTest::newRow("unknown kind") << QList<NetworkInterfaceInfo>{interface(QStringLiteral("tun0"),
                                                                           I::Unknown)}
                                  << "Интернет:\\ttun0";
    QTest::newRow("can bus") << QList<NetworkInterfaceInfo>{interface(QStringLiteral("can0"),
                                                                      I::CanBus)}
                             << "Интернет:\\tcan0 (CanBas)";
    QTest::newRow("6LoWPAN") << QList<NetworkInterfaceInfo>{interface(QStringLiteral("lowpan0"),
                                                                      I::SixLoWPAN)}
                             << "Интернет:\\tlowpan0 (WPAN)";
    QTest::newRow("modem") << QList<NetworkInterfaceInfo>{interface(QStringLiteral("phonet0"),
                                                                    I::Phonet)}
                           << "Интернет:\\tphonet0 (Модем)";
}

void TestPrintPages::internetLine()
{
    QFETCH(QList<NetworkInterfaceInfo>, interfaces);
    QFETCH(QString, line);

    // Captured by copy, because the provider is called later, while the page is built.
    NetworkInterfaces::setProvider([interfaces] { return interfaces; });
    const PrintDocumentFormatter formatter{RegData()};
    const DocumentBlocks blocks = formatter.selfTest(cashbox(false, QString())).blocks();
    // The title, the three welcome blocks, then the internet and storage lines.
    QVERIFY(blocks.size() > 4);
    // Section 0 of the dump is the block's header and section 1 its first text line; the storage
    // line after it is not compared here.
    QCOMPARE(dumpBlocks({blocks.at(4)}).section(QLatin1Char('\n'), 1, 1),
             QStringLiteral("|") + line);
}

void TestPrintPages::selfTest()
{
    const PrintDocumentFormatter formatter{RegData()};
    const TextPrinterDocument page = formatter.selfTest(cashbox(true, QStringLiteral("10.0.0.5")));
    const QStorageInfo storage(AppDirectories().workDir());
    // Free space moves while other programs write, so its figure is checked apart.
    static const QRegularExpression freeSpace(QStringLiteral("Доступно (\\d+)/"));
    QString dump = withoutClock(dumpDocument(page));
    // The slash ends the match, so the captured digits are the free bytes and not the total behind
    // it.
    const QRegularExpressionMatch free = freeSpace.match(dump);
    QVERIFY(free.hasMatch());
    QVERIFY(free.captured(1).toLongLong() > 0);
    QVERIFY(free.captured(1).toLongLong() <= storage.bytesTotal());
    dump.replace(free.capturedStart(1), free.capturedLength(1), QStringLiteral("<free>"));
    // %3 needs an arg() call of its own, because the call with several arguments takes strings and
    // the total is a number. The two code blocks show their payload in encoded form; the raw bytes
    // are compared below.
    QCOMPARE(dump,
             QStringLiteral("0 0400603C\n|ТЕСТИРОВАНИЕ ПО\n"
                            "1 0400003C 0x0\n"
                            "0 0C00403C\n|%1\n|Касса-Ф 001\n|ЗН\\t0000000000123456\n|<now>\n|%1\n"
                            "0 0400203C\n|ООО Ромашка\n|г. Москва\n|Магазин\n"
                            "|ИНН\\t7704211201\n|РНМ\\t0000000001012345\n|IP\\t10.0.0.5\n"
                            "0 0400403C\n|Нет связи с Интернет\n|Доступно %2/%3 байт\n"
                            "3 0400403C\n|0JrQsNGB0YHQsC3QpC8wMDEvMDAwMDAwMDAwMDEyMzQ1Ng==\n"
                            "2 0400403C bc=4\n|MDAwMDAwMDAwMDEyMzQ1Ng==\n"
                            "0 0400603C\n|УСПЕШНО!\n")
                 .arg(STARS, QStringLiteral("<free>"))
                 .arg(storage.bytesTotal()));
    QCOMPARE(page.blocks().at(5).qrCodeData(),
             QStringLiteral("Касса-Ф/001/0000000000123456").toUtf8());
    QCOMPARE(page.blocks().at(6).barcodeData(), QByteArray("0000000000123456"));

    // Without a serial the codes carry an empty one.
    const TextPrinterDocument blank = formatter.selfTest(cashbox(false, QString(), QString()));
    // The separator after 001 stays even with nothing behind it.
    QCOMPARE(blank.blocks().at(5).qrCodeData(), QStringLiteral("Касса-Ф/001/").toUtf8());
    QCOMPARE(blank.blocks().at(6).barcodeData(), QByteArray());
}

void TestPrintPages::serialWritten()
{
    const PrintDocumentFormatter formatter{RegData()};
    const CashboxStatus status = cashbox(false, QStringLiteral("10.0.0.5"));
    const TextPrinterDocument page = formatter.serialWritten(status);
    const DocumentBlocks welcomeBlocks = formatter.welcome(status).blocks();
    QCOMPARE(page.size(), welcomeBlocks.size() + 1);
    // The two pages are built one after the other and may show different seconds, so both dumps
    // are masked.
    QCOMPARE(withoutClock(dumpBlocks(page.blocks().mid(0, welcomeBlocks.size()))),
             withoutClock(dumpBlocks(welcomeBlocks)));
    QCOMPARE(dumpBlocks({page.blocks().last()}),
             QStringLiteral("0 2C00403C\n|Заводской номер успешно записан\n"));
}

// Creates a QCoreApplication, so no display is needed. The moc include below must stay, because a
// Q_OBJECT class defined in a source file needs its generated code there.
QTEST_GUILESS_MAIN(TestPrintPages)
#include "tst_printpages.moc"
