/*
 * Checks the service tool's data classes on their own, with no window and no register. Byte
 * arrays, TLV lists or setters fill an object, and the tests compare its getters or its HTML rows
 * with literal values. The helpers in the unnamed namespace build the expected rows and a complete
 * storage status, from which the data rows remove or change single parts. The last tests cover the
 * fallback password from the settings file and how FsWrapper takes it over; they share one file
 * path, so each leaves it without a file.
 */
#include <QtTest>

#include "cfg/serviceconfig.h"
#include "data/coreapiresult.h"
#include "data/modeldata.h"
#include "data/regdata.h"
#include "fr/frwrapper.h"
#include "fs/cyclestatus.h"
#include "fs/fsfullstatus.h"
#include "fs/fsstatus.h"
#include "fs/tlv.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>

// The service tool's build of the model record, the storage status renderers, RegData's TLV
// reader and the service settings file.
class TestServiceRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void modelAnswer();
    void modelAnswerOfWrongSize_data();
    void modelAnswerOfWrongSize();
    void modelHtml();

    void fsStatusHtml();
    void cycleStatusHtml_data();
    void cycleStatusHtml();
    void fullStatusHtml_data();
    void fullStatusHtml();

    void regDataFromTlv();
    void regDataAutoMode_data();
    void regDataAutoMode();

    void accessPassword_data();
    void accessPassword();
    void cashierAndPassword();

private:
    // Builds an answer for the tests. It shares its name with the test slot above, but it is no
    // slot and takes arguments, so Qt Test does not run it.
    static QByteArray modelAnswer(const QByteArray &serial, const QByteArray &name,
                                  const QByteArray &version);
};

namespace {

// The renderers return a list of HTML fragments and the tests compare it entry by entry. These
// constants must therefore match the fragments exactly, including where one ends and the next
// begins.
const QString TITLE = QStringLiteral("<p align=\"center\"><b>Состояние ФН</b></p>");
const QString SHIFT_TITLE = QStringLiteral("<p align=\"center\"><b>Состояние смены ФН</b></p>");
const QString HEAD = QStringLiteral("<table align=\"center\" width=100%><tbody>");
const QString END = QStringLiteral("</tbody></table><hr>");
const QString SPACER = QStringLiteral("<tr><td> </td><td align=\"right\"> </td></tr>");

// One table row as a single list entry. An empty caption gives the form used for warnings.
QString row(const QString &caption, const QString &value)
{
    return QStringLiteral("<tr><td>") + caption + QStringLiteral("</td><td align=\"right\">")
           + value + QStringLiteral("</td></tr>");
}

FsStatus storageStatus(quint8 phase)
{
    FsStatus status;
    status.setPhase(phase);
    status.setSerial(QStringLiteral("9999078900001234"));
    return status;
}

// A full status read in full: every part present.
FsFullStatus fullStatus(quint8 phase, qint32 cycle)
{
    FsFullStatus full;
    full.setStatus(storageStatus(phase));
    full.setVersion(QStringLiteral("fn-2.0"));
    full.setRelease(QStringLiteral("ФН-1.2"));
    full.setSupportedFfd(4);
    FsLifeTime life;
    life.setExpiredDt(QDate(2026, 6, 30));
    life.setExpiredDays(200);
    life.setRegsCount(1);
    life.setAvailableRegs(29);
    full.setLifeTime(life);
    FsMemResourceInfo memory;
    memory.setAvailableDocs(250000);
    memory.setFreeBufSize(512);
    memory.setLabelBufFree(90);
    full.setMemResource(memory);
    CycleStatus shift;
    shift.setCycle(cycle);
    shift.setOpened(false);
    full.setCycle(std::optional<CycleStatus>(shift));
    full.setCycleOpenDt(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    full.setCycleCloseDt(QDateTime(QDate(2024, 3, 5), QTime(21, 30)));
    FsTransportState transport;
    transport.setMessagesCount(0);
    full.setTransport(transport);
    full.setError(CoreApiConst::Ok);
    return full;
}

// The title and the four rows at the top of each full status. Serial and format are parameters
// because they turn empty when the status part is missing or the format byte has no text.
QStringList headRows(const QString &serial, const QString &ffd)
{
    return {TITLE,
            HEAD,
            row(QStringLiteral("ФН:"), serial),
            row(QStringLiteral("Версия:"), QStringLiteral("fn-2.0")),
            row(QStringLiteral("Исполнение:"), QStringLiteral("ФН-1.2")),
            row(QStringLiteral("Поддерживает ФФД:"), ffd)};
}

} // namespace

void TestServiceRecords::initTestCase()
{
    testsupport::useCLocale();
}

QByteArray TestServiceRecords::modelAnswer(const QByteArray &serial, const QByteArray &name,
                                           const QByteArray &version)
{
    // The answer has a fixed size: 6 bytes of header, 20 of serial, 32 of name and 8 of version,
    // 66 in all. The header gives model 7 and srvModel 1.
    QByteArray data = testsupport::hex("07 00 01 00 00 00");
    // The last argument also truncates longer input, so whatever the test passes, the fields keep
    // their offsets.
    data += serial.leftJustified(20, '\0', true);
    data += name.leftJustified(32, '\0', true);
    data += version.leftJustified(8, '\0', true);
    return data;
}

void TestServiceRecords::modelAnswer()
{
    ModelData model;
    QVERIFY(model.parseDeviceData(modelAnswer("0123456789", "TEST", "12345")));
    QCOMPARE(model.model(), quint16(7));
    QCOMPARE(model.srvModel(), 1);
    QCOMPARE(model.serial(), QStringLiteral("0123456789"));
    QCOMPARE(model.version(), QStringLiteral("12345"));
    // The serial and the version end at their first NUL, but the name keeps its padding: 4 letters
    // and 28 times U+0000 make 32.
    QCOMPARE(model.modelName().size(), 32);
    QCOMPARE(model.modelName(), QStringLiteral("TEST") + QString(28, QChar(0)));
    QVERIFY(model.sign().isEmpty());

    // Full fields without a NUL: the serial and the version whole, the name with one U+0000.
    QVERIFY(model.parseDeviceData(
        modelAnswer("12345678901234567890", QByteArray(32, 'A'), "ABCDEFGH")));
    QCOMPARE(model.serial(), QStringLiteral("12345678901234567890"));
    QCOMPARE(model.modelName(), QString(32, QLatin1Char('A')) + QChar(0));
    QCOMPARE(model.version(), QStringLiteral("ABCDEFGH"));
}

// 65 and 67 lie one byte to either side of the valid 66, and 0 is an empty answer.
void TestServiceRecords::modelAnswerOfWrongSize_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("65") << 65;
    QTest::newRow("67") << 67;
    QTest::newRow("0") << 0;
}

void TestServiceRecords::modelAnswerOfWrongSize()
{
    QFETCH(int, size);
    ModelData model;
    // The model is filled by a valid answer first. A refused one must leave all of that in place,
    // which an empty model could not show.
    QVERIFY(model.parseDeviceData(modelAnswer("1", "EMU", "010")));
    const ModelData before = model;
    QByteArray data = modelAnswer("0123456789", "TEST", "12345");
    // Cuts or pads a valid answer, so the size is the only thing wrong with it.
    data = data.leftJustified(size, '\0', true);
    QVERIFY(!model.parseDeviceData(data));
    QCOMPARE(model, before);
}

void TestServiceRecords::modelHtml()
{
    const QString middle = QStringLiteral("<h1 align=\"center\"></h1>\n"
                                          "<p align=\"center\"><b></b></p>\n"
                                          "<p align=\"center\">ВЕРСИЯ<b>: </b></p>\n"
                                          "<hr>");
    // An empty model still renders every element, with nothing inside. The argument only decides
    // whether the page frame is put around the same middle part.
    QCOMPARE(ModelData().toHtml(false), middle);
    QCOMPARE(ModelData().toHtml(true),
             QStringLiteral("<html><head>\n"
                            "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                            "charset=UTF-8\">\n"
                            "</head><body>\n")
                 + middle + QStringLiteral("\n</body></html>"));

    ModelData model;
    QVERIFY(model.parseDeviceData(modelAnswer("0123456789", "EMU-01", "12345")));
    QVERIFY(model.toHtml(false).contains(QStringLiteral("ВЕРСИЯ<b>: 12345</b>")));
}

void TestServiceRecords::fsStatusHtml()
{
    // With no warnings and no last document, only the serial and the phase are shown.
    FsStatus status = storageStatus(3);
    QCOMPARE(
        status.toHtml(),
        QStringList({TITLE, HEAD, row(QStringLiteral("ФН:"), QStringLiteral("9999078900001234")),
                     row(QStringLiteral("Фаза:"), QStringLiteral("3")), END}));

    // 0x9 sets bits 0 and 3, the 3-day resource warning and the one about the OFD. Warning rows
    // follow the phase in bit order.
    status.setWarnings(0x9);
    status.setLastFd(25);
    status.setLastDocDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    const QStringList expected{
        TITLE,
        HEAD,
        QStringLiteral("<tr><td>ФН:</td><td align=\"right\">9999078900001234</td></tr>"),
        QStringLiteral("<tr><td>Фаза:</td><td align=\"right\">3</td></tr>"),
        QStringLiteral("<tr><td></td><td align=\"right\">РЕСУРС ФН МЕНЕЕ 3 ДНЕЙ</td></tr>"),
        QStringLiteral("<tr><td></td><td align=\"right\">ОФД НЕ ОТВЕЧАЕТ</td></tr>"),
        QStringLiteral("<tr><td>Посл. док:</td><td align=\"right\">25 от 05.03.24 14:07</td></tr>"),
        END};
    QCOMPARE(status.toHtml(), expected);

    status.setWarnings(0xF);
    const QStringList all = status.toHtml();
    // Title, table head, serial and phase come first, then four warnings for 0xF, the last
    // document and the end: 10 entries, with the warnings at 4 to 7.
    QCOMPARE(all.size(), 10);
    QCOMPARE(all.mid(4, 4), QStringList({row(QString(), QStringLiteral("РЕСУРС ФН МЕНЕЕ 3 ДНЕЙ")),
                                         row(QString(), QStringLiteral("РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ")),
                                         row(QString(), QStringLiteral("ПАМЯТЬ ФН ЗАПОЛНЕНА")),
                                         row(QString(), QStringLiteral("ОФД НЕ ОТВЕЧАЕТ"))}));
}

void TestServiceRecords::cycleStatusHtml_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<qint32>("cycle");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("closed shift 12")
        << false << 12
        << QStringList{SHIFT_TITLE, HEAD,
                       QStringLiteral("<tr><td>Смена:</td><td align=\"right\">12</td></tr>"),
                       QStringLiteral("<tr><td>Открыта:</td><td align=\"right\">Нет</td></tr>"),
                       END};
    QTest::newRow("open shift 13")
        << true << 13
        << QStringList{SHIFT_TITLE,
                       HEAD,
                       row(QStringLiteral("Смена:"), QStringLiteral("13")),
                       row(QStringLiteral("Открыта:"), QStringLiteral("Да")),
                       QStringLiteral("<tr><td>Номер чека:</td><td align=\"right\">4</td></tr>"),
                       END};
    // A shift number of -1 is printed as it is, not replaced by a blank.
    QTest::newRow("never read") << false << -1
                                << QStringList{
                                       SHIFT_TITLE, HEAD,
                                       row(QStringLiteral("Смена:"), QStringLiteral("-1")),
                                       row(QStringLiteral("Открыта:"), QStringLiteral("Нет")), END};
}

void TestServiceRecords::cycleStatusHtml()
{
    QFETCH(bool, opened);
    QFETCH(qint32, cycle);
    QFETCH(QStringList, expected);
    CycleStatus status;
    status.setOpened(opened);
    status.setCycle(cycle);
    // The receipt number is set in every row but expected only for the open shift, so the closed
    // ones prove that it is left out there.
    status.setReceipt(4);
    QCOMPARE(status.toHtml(), expected);
}

void TestServiceRecords::fullStatusHtml_data()
{
    QTest::addColumn<FsFullStatus>("status");
    QTest::addColumn<QStringList>("expected");

    const QString serial = QStringLiteral("9999078900001234");
    // The parentheses collect all fragments into one list first. Without them, each piece would be
    // streamed into the test row as a column of its own. In phase 1 the output stops after the
    // phase, although life time, memory and transport are set.
    QTest::newRow("phase 1: header and status rows")
        << fullStatus(1, 12)
        << (headRows(serial, QStringLiteral("1.2"))
            << SPACER << row(QStringLiteral("Фаза:"), QStringLiteral("1")) << END);

    // Without a status there is no serial and no phase, so an error row takes their place and the
    // sections for phase 3 are left out too. The error text is taken from CoreApiResult instead of
    // being repeated here.
    FsFullStatus missing = fullStatus(3, 12);
    missing.setStatus(std::optional<FsStatus>());
    missing.setError(CoreApiConst::ErrorCode(0x128));
    QTest::newRow("no status part")
        << missing
        << (headRows(QString(), QStringLiteral("1.2"))
            << QStringLiteral("<tr><td><font color=\"red\">Ошибка получения статуса:</font></td>"
                              "<td align=\"right\"><font color=\"red\">")
                   + CoreApiResult::errorText(CoreApiConst::ErrorCode(0x128))
                   + QStringLiteral("</font></td></tr>")
            << END);

    // Byte 4 is shown as "1.2". Byte 2 has no text, so the row remains with an empty value.
    FsFullStatus format2 = fullStatus(1, 12);
    format2.setSupportedFfd(2);
    QTest::newRow("supported format byte 2")
        << format2
        << (headRows(serial, QString())
            << SPACER << row(QStringLiteral("Фаза:"), QStringLiteral("1")) << END);

    // These rows are expected in phase 3 whether or not there is a shift. The shift section goes
    // between them and the transport rows.
    const QStringList fiscalTail{
        SPACER,
        row(QStringLiteral("ФН действ. до"), QStringLiteral("30.06.2026 (200 дней)")),
        row(QStringLiteral("Регистраций:"), QStringLiteral("1")),
        row(QStringLiteral("Доступно:"), QStringLiteral("29")),
        SPACER,
        row(QStringLiteral("Доступно документов:"), QStringLiteral("250000")),
        row(QStringLiteral("Ресурс 30-дн. хранения:"), QStringLiteral("512 Кб")),
        row(QStringLiteral("Ресурс уведомлений:"), QStringLiteral("90%"))};
    const QStringList transport{
        SPACER, row(QStringLiteral("Не отправлено документов:"), QStringLiteral("0"))};
    // Opening and closing times are set here as well. The shift number 0 alone suppresses the
    // whole section.
    QTest::newRow("shift 0 in phase 3: no shift section")
        << fullStatus(3, 0)
        << (headRows(serial, QStringLiteral("1.2"))
            << SPACER << row(QStringLiteral("Фаза:"), QStringLiteral("3")) << fiscalTail
            << transport << END);
    QTest::newRow("closed shift 12 in phase 3")
        << fullStatus(3, 12)
        << (headRows(serial, QStringLiteral("1.2"))
            << SPACER << row(QStringLiteral("Фаза:"), QStringLiteral("3")) << fiscalTail << SPACER
            << row(QStringLiteral("Смена:"), QStringLiteral("12"))
            << row(QStringLiteral("Открыта:"), QStringLiteral("05.03.2024 09:00"))
            << row(QStringLiteral("Закрыта:"), QStringLiteral("05.03.2024 21:30")) << transport
            << END);
}

void TestServiceRecords::fullStatusHtml()
{
    QFETCH(FsFullStatus, status);
    QFETCH(QStringList, expected);
    QCOMPARE(status.toHtml(), expected);
}

void TestServiceRecords::regDataFromTlv()
{
    RegData data;
    // Both fields are set beforehand to separate two effects: the code is replaced by a record in
    // the list, while the owner's name has none and can be emptied only by the clean flag.
    data.setOwnerName(QStringLiteral("Old owner"));
    data.setFiscalCode(77);
    const QDateTime regDt(QDate(2024, 3, 5), QTime(10, 30));
    const QList<Tlv> list{
        Tlv::fromUInt8(1001, 1),
        Tlv::fromString(1009, QStringLiteral("  г. Москва, ул. Тверская, 1  ")),
        Tlv::fromDateTime(1012, regDt),
        Tlv::fromString(1013, QStringLiteral(" 0123456789 ")),
        Tlv::fromString(1018, QStringLiteral(" 7700000000 ")),
        Tlv::fromString(1037, QStringLiteral("0000000001012345 ")),
        Tlv::fromUInt32(1040, 1),
        Tlv::fromString(1041, QStringLiteral("  9999078900001234  ")),
        Tlv::fromUInt8(1062, 0x05),
        Tlv::fromUInt32(1077, 0x11223344),
        Tlv::fromUInt8(1209, 4),
        Tlv::fromBytes(1213, testsupport::hex("2c 01")),
        Tlv::fromBytes(1275, testsupport::hex("01 02 03")),
        Tlv::fromUInt32(1290, 0x100),
        // A tag outside the table changes nothing.
        Tlv::fromString(1157, QStringLiteral("ignored")),
    };
    data.parseTlvList(list, true);
    QVERIFY(data.getAutoMode());
    // The address keeps its outer blanks, while the serial, the INN, the registration number and
    // the storage number are trimmed.
    QCOMPARE(data.address(), QStringLiteral("  г. Москва, ул. Тверская, 1  "));
    QCOMPARE(data.regDt(), regDt);
    QCOMPARE(data.serial(), QStringLiteral("0123456789"));
    QCOMPARE(data.ownerInn(), QStringLiteral("7700000000"));
    QCOMPARE(data.regNumber(), QStringLiteral("0000000001012345"));
    QCOMPARE(data.regDocNumber(), quint32(1));
    QCOMPARE(data.fsNumber(), QStringLiteral("9999078900001234"));
    QCOMPARE(int(data.taxes()), 0x05);
    QCOMPARE(data.fiscalCode(), quint32(0x11223344));
    QCOMPARE(data.ffd(), quint8(4));
    // The value is little-endian: 2c 01 is 0x012C, which is 300.
    QCOMPARE(data.keysResource(), quint16(300));
    QCOMPARE(data.additionalParamData(), testsupport::hex("01 02 03"));
    QCOMPARE(quint32(data.extFlags().toInt()), quint32(0x100));
    // clean set: what the list does not hold is cleared.
    QVERIFY(data.ownerName().isEmpty());

    // Without clean the record keeps its fields and takes the records on top.
    RegData kept;
    kept.setOwnerName(QStringLiteral("Kept"));
    kept.parseTlvList({Tlv::fromString(1048, QStringLiteral(" New "))}, false);
    QCOMPARE(kept.ownerName(), QStringLiteral("New"));
    kept.parseTlvList({Tlv::fromString(1157, QStringLiteral("x"))}, false);
    QCOMPARE(kept.ownerName(), QStringLiteral("New"));
}

// Only a single byte with the value 1 switches the mode on. The value 2 and a two-byte record both
// give false, even though the latter starts with 01.
void TestServiceRecords::regDataAutoMode_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("autoMode");
    QTest::newRow("1") << testsupport::hex("01") << true;
    QTest::newRow("2") << testsupport::hex("02") << false;
    QTest::newRow("two bytes") << testsupport::hex("01 00") << false;
}

void TestServiceRecords::regDataAutoMode()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, autoMode);
    RegData data;
    // Starts from true, so a false result must have been written by the parser and cannot be the
    // initial value.
    data.setAutoMode(true);
    data.parseFromTlv(Tlv::fromBytes(1001, value));
    QCOMPARE(data.getAutoMode(), autoMode);
}

// Only eight hexadecimal digits in the SERVICE group are taken. A missing file, text that is not a
// number, seven digits or another group all lead to the same built-in value.
void TestServiceRecords::accessPassword_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("no file") << QByteArray() << quint32(0x5A1C7E03);
    QTest::newRow("eight digits") << QByteArray("[SERVICE]\nfallbackAccessPassword=0BADF00D\n")
                                  << quint32(0x0BADF00D);
    QTest::newRow("zz") << QByteArray("[SERVICE]\nfallbackAccessPassword=zz\n")
                        << quint32(0x5A1C7E03);
    QTest::newRow("seven digits") << QByteArray("[SERVICE]\nfallbackAccessPassword=1234567\n")
                                  << quint32(0x5A1C7E03);
    QTest::newRow("other group") << QByteArray("[CORE]\nfallbackAccessPassword=12345678\n")
                                 << quint32(0x5A1C7E03);
}

void TestServiceRecords::accessPassword()
{
    QFETCH(QByteArray, file);
    QFETCH(quint32, expected);
    const QString path = ServiceConfig::filePath();
    // The path is checked before anything is deleted. A failed QVERIFY returns at once, and then
    // the file at that path is not touched.
    QVERIFY(path.endsWith(QStringLiteral("/Kelvo/tolvaservice.conf")));
    QVERIFY(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QFile::remove(path);
    if (!file.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // The file object ends with this block, which closes it and writes its content out before
        // the setting is read.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    QCOMPARE(ServiceConfig::fallbackAccessPassword(), expected);
    FsWrapper fr;
    // Choosing cashier 255 makes the wrapper take the fallback password, so the value is checked
    // once at its source and once where it is used.
    fr.setCashier(255);
    QCOMPARE(fr.password(), expected);
    // cashierAndPassword() expects the built-in value and no settings file, so none may be left
    // behind.
    QFile::remove(path);
}

void TestServiceRecords::cashierAndPassword()
{
    FsWrapper fr;
    // A new wrapper already reports cashier 255 but has password 0. The fallback comes in only
    // with a call to setCashier(255), and cashier 20 does not bring it in.
    QCOMPARE(fr.cashier(), quint8(255));
    QCOMPARE(fr.password(), quint32(0));
    QVERIFY(!fr.isOpen());
    fr.setCashier(20);
    QCOMPARE(fr.cashier(), quint8(20));
    QCOMPARE(fr.password(), quint32(0));
    // The number is reduced to 8 bits: 0x1FF becomes 0xFF, which is 255, and so counts as that
    // cashier.
    fr.setCashier(0x1FF);
    QCOMPARE(fr.cashier(), quint8(255));
    QCOMPARE(fr.password(), quint32(0x5A1C7E03));
    // The password is an unsigned 32-bit value, so -1 is stored as all ones.
    fr.setPassword(-1);
    QCOMPARE(fr.password(), quint32(0xFFFFFFFF));
    // Nothing of the service tool writes its settings file.
    QVERIFY(!QFile::exists(ServiceConfig::filePath()));
}

// No widgets are used here, so a main without a GUI application is enough and the tests need no
// display.
QTEST_GUILESS_MAIN(TestServiceRecords)
#include "tst_servicerecords.moc"
