/*
 * Sends requests to a register worker running on its own thread against an emulated register, then
 * checks the answer, the commands that reached the emulator, the files written and the log. Each
 * test calls start(), which prepares a harness, registers the emulated storage, starts the worker
 * and then clears the journal and the log, so that what is recorded afterwards belongs to the
 * test. Requests mostly go through run(), which adds the test cashier's credentials, while
 * setStorage() edits the emulated storage directly and scripted replies make chosen commands fail.
 * The harness in h_ is shared by the steps of one test and dropped by cleanup() after it.
 */
#include "cfg/coreconfigdb.h"
#include "data/ofdsettings.h"
#include "processing/inprocesstransactions.h"
#include "tests/harness/workerharness.h"
#include "utils/appdirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace CoreApiConst;
using testsupport::hex;

namespace {

// The password and the PIN are searched for as plain substrings of answers and log lines, so they
// must be strings that nothing else there would contain; a PIN such as 1 would match ordinary
// numbers.
const QString LOGIN = QStringLiteral("vera");
const QString PASSWORD = QStringLiteral("Qk-8815w");
const int PIN = 61730492;
const Cashier::Permissions ALL = Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS);
// Bit 1 of the work mode: the register works without an OFD.
const quint8 OFFLINE_MODE = 0x02;

// Both texts are compared with startsWith(), so an answer may go on after them. FILE_ERROR ends in
// a space because the reason, such as the refused name in quotes, follows directly.
const QString NOTHING_TO_EXPORT = QStringLiteral("В ФН нет уведомлений для выгрузки");
const QString FILE_ERROR = QStringLiteral("Ошибка создания файла: ");

// The number comes back low byte first in the confirmation: 0x105 is expected as 05 01 00 00.
EmuStorage::Message notification(quint32 number, const QByteArray &bytes)
{
    EmuStorage::Message m;
    m.number = number;
    m.bytes = bytes;
    return m;
}

// 2500 bytes that differ from block to block.
QByteArray longNotification()
{
    // The export is expected to read 1024 bytes at a time, and 1024 is not a multiple of 251, so
    // the blocks start with different values: 0, then 20 (1024 % 251), then 40 (2048 % 251). A
    // block written twice or out of order therefore changes the file.
    QByteArray bytes(2500, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

QString offlineDir()
{
    return AppDirectories().offlineNotifications();
}

// Gives names without the path, of plain files alone. A folder that does not exist gives an empty
// list, just as an empty one does, so the tests of refused exports work whether or not the folder
// was made.
QStringList offlineFiles()
{
    return QDir(offlineDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// A file that cannot be opened gives a marker text instead of an empty array. Without it a missing
// file would compare equal to the empty file that exportOfEmptySession() expects.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Flattens nested maps and lists into one string, so a single search for a secret covers every
// level and key.
QString jsonText(const QVariantMap &map)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// The 0xD6 requests that confirm (sub-command 01), in order.
QList<QByteArray> confirmations(const QList<QByteArray> &requests)
{
    // The 0xD6 requests left out are the queries for the notification awaiting confirmation, so
    // the counts in the tests are of confirmation attempts alone.
    QList<QByteArray> out;
    for (const QByteArray &r : requests) {
        if (r.startsWith('\x01'))
            out << r;
    }
    return out;
}

using Messages = QList<EmuStorage::Message>;

// Hexadecimal without a prefix, for the messages of failed checks: {0x33, 0x60} gives "33 60".
QString dumpCodes(const QList<quint16> &codes)
{
    QStringList out;
    for (const quint16 code : codes)
        out << QString::number(code, 16);
    return out.join(QLatin1Char(' '));
}

} // namespace

// Makes the message known to Qt's meta-type system, so that a Messages list can be a column of
// test data. It has to stand outside the namespaces and before the first addColumn<Messages>().
Q_DECLARE_METATYPE(EmuStorage::Message)

// The register worker's own operations through the worker on its thread against the emulator:
// the offline export, counters, cleaning a debug storage, the cashier table, the OFD settings
// and the self test.
class TestFrWorkerService : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    // Qt Test pairs a slot with its table by the _data suffix and runs the slot once for each row,
    // so the two names have to change together.
    void exportWritesConfirmsAndNamesFile_data();
    void exportWritesConfirmsAndNamesFile();
    void exportFailsWithoutFile_data();
    void exportFailsWithoutFile();
    void exportKeepsConfirmedNotifications();
    void exportRetriesRefusedConfirmation();
    void exportOfEmptySession();
    void counters_data();
    void counters();
    void fsClean_data();
    void fsClean();
    void ofdExchange_data();
    void ofdExchange();
    void downloadCashiers_data();
    void downloadCashiers();
    void ofdSettingsSavedAndLoaded();
    void selfTestPrintsNothing();

private:
    // The test cashier with every permission, a registered storage (in the given work mode)
    // holding the notifications, and the worker started.
    bool start(quint8 mode, const Messages &offline = Messages());
    CoreApiResult run(quint32 operation, const QVariantMap &params = QVariantMap());
    CoreApiResult run(CoreTransaction tr);
    // Takes an edit instead of a whole new storage, so a test changes one field and keeps the rest
    // as registered.
    void setStorage(const std::function<void(EmuStorage &)> &change);

    // Filled by start() and empty again after cleanup(). The helpers use it without a check, so
    // they may be called only after start() has made it.
    std::unique_ptr<WorkerHarness> h_;
};

// Puts the cashiers, the registration and the notifications in place before the worker starts, so
// that its start-up already meets them. A failed step returns false, which the QVERIFY around each
// call turns into a test failure.
bool TestFrWorkerService::start(quint8 mode, const Messages &offline)
{
    h_ = std::make_unique<WorkerHarness>();
    if (!h_->prepare(0) || !CoreConfigDBDbInitializer::initializeDatabase()) {
        qWarning("%s", qPrintable(h_->error()));
        return false;
    }
    h_->setCashiers({WorkerHarness::cashier(1, LOGIN, PASSWORD, PIN, ALL)});
    if (!h_->registerStorage(mode)) {
        qWarning("%s", qPrintable(h_->error()));
        return false;
    }
    // Comes after the registration because it edits the state that the registration leaves.
    setStorage([&offline](EmuStorage &s) { s.offline = offline; });
    if (!h_->startWorker())
        return false;
    // The start-up's own reads are done once a first answer has come.
    run(OpGetModelData);
    // Clearing has to wait for that answer. Otherwise a start-up command could land in the journal
    // later and break checks such as the first code in fsClean().
    h_->clearJournal();
    h_->log().clear();
    return true;
}

CoreApiResult TestFrWorkerService::run(quint32 operation, const QVariantMap &params)
{
    return run(WorkerHarness::request(operation, params));
}

// Overwrites the credentials with those of the test cashier and leaves the uid, the external id
// and the form alone, so a test sets these before the call. A test that must not send this cashier
// calls h_->run() directly.
CoreApiResult TestFrWorkerService::run(CoreTransaction tr)
{
    tr.setCashierLogin(LOGIN);
    tr.setCashierPassword(PASSWORD);
    return h_->run(tr);
}

void TestFrWorkerService::setStorage(const std::function<void(EmuStorage &)> &change)
{
    // Works on a copy and then writes the whole state back, so call it between requests: anything
    // the emulator changed in the meantime would be overwritten. The change runs before the method
    // returns, which lets start() capture its argument by reference.
    EmuState state = h_->emu().state();
    change(state.storage);
    h_->emu().setState(state);
}

void TestFrWorkerService::cleanup()
{
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // the next start() begins without the old harness.
    h_.reset();
}

void TestFrWorkerService::exportWritesConfirmsAndNamesFile_data()
{
    QTest::addColumn<Messages>("offline");
    QTest::addColumn<QString>("externalId");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("confirms");

    const QByteArray big = longNotification();
    // A read request is an offset and a length, two bytes each, low byte first. 2500 bytes are
    // 1024 + 1024 + 452, so the offsets are 0, 0x400 and 0x800, and the last length, 452 = 0x1C4,
    // is sent as C4 01. The confirmation is 01, the number 0x105 in four bytes and a check of two
    // bytes.
    QTest::newRow("2500 bytes in three blocks")
        << Messages{notification(0x105, big)} << "exp-1" << QString() << "exp-1"
        << QList<QByteArray>{hex("00 00 00 04"), hex("00 04 00 04"), hex("00 08 C4 01")}
        << QList<QByteArray>{hex("01 05 01 00 00 64 45")};
    // The check leaves bytes 2 and 3 out: over 01 02 alone.
    QTest::newRow("four bytes, generated uid made file-safe")
        << Messages{notification(0x0A0B0C0D, hex("01 02 03 04"))} << QString() << "ab/cd+ef="
        << "ab_cd-ef=" << QList<QByteArray>{hex("00 00 04 00")}
        << QList<QByteArray>{hex("01 0D 0C 0B 0A 7C 0E")};
    // Each notification is read from offset 0 and confirmed by itself, while the bytes of both go
    // into one file in storage order. The first holds the same bytes as the row above and so has
    // the same check, 7C 0E, although its number differs.
    QTest::newRow("two back to back")
        << Messages{notification(5, hex("01 02 03 04")), notification(6, hex("0A 0B 0C 0D 0E"))}
        << "pair" << QString() << "pair"
        << QList<QByteArray>{hex("00 00 04 00"), hex("00 00 05 00")}
        << QList<QByteArray>{hex("01 05 00 00 00 7C 0E"), hex("01 06 00 00 00 69 36")};
}

void TestFrWorkerService::exportWritesConfirmsAndNamesFile()
{
    QFETCH(Messages, offline);
    QFETCH(QString, externalId);
    QFETCH(QString, uid);
    QFETCH(QString, fileName);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, confirms);
    QVERIFY(start(OFFLINE_MODE, offline));

    CoreTransaction tr = WorkerHarness::request(OpGetOfflineNotifications);
    // An external id names the file as it stands. When it is empty the uid does, with '/' turned
    // into '_' and '+' into '-', so ab/cd+ef= becomes ab_cd-ef=.
    tr.setExternalId(externalId);
    tr.setUid(uid);
    const CoreApiResult result = run(tr);
    QCOMPARE(int(result.result()), 0);
    const QString path = QDir::cleanPath(offlineDir() + QLatin1Char('/') + fileName);
    // The whole map is compared, so the answer must carry the cleaned path and nothing else.
    QCOMPARE(result.data(), (QVariantMap{{"fileName", path}}));

    // The file is the notifications joined with no separator or header between them.
    QByteArray expected;
    for (const EmuStorage::Message &m : offline)
        expected += m.bytes;
    QCOMPARE(fileBytes(path), expected);
    // One file under its final name: a temporary file left beside it would fail here.
    QCOMPARE(offlineFiles(), QStringList{fileName});
    QCOMPARE(h_->requests(0xD5), reads);
    QCOMPARE(confirmations(h_->requests(0xD6)), confirms);
    // A confirmed notification leaves the emulated storage, so an empty list shows that each one
    // was confirmed.
    QVERIFY(h_->emu().state().storage.offline.isEmpty());
}

void TestFrWorkerService::exportFailsWithoutFile_data()
{
    QTest::addColumn<Messages>("offline");
    QTest::addColumn<QString>("externalId");
    // A scripted reply: command (0 for none), result, data, requests answered as usual first,
    // and whether it lasts.
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QByteArray>("replyData");
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("lasting");
    // The code expected in the answer. The table pairs the storage's reply 0x502 with
    // ErrFsWrongState, 0x509 with ErrFsBadParams and 0x50B with ErrFsForbiddenTags.
    QTest::addColumn<int>("result");
    // An empty text here or in the next column means that it is not checked.
    QTest::addColumn<QString>("descr");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("confirmAttempts");

    const Messages one{notification(9, hex("01 02 03 04"))};
    QTest::newRow("nothing to export")
        << Messages() << "none" << 0 << 0 << QByteArray() << 0 << false << int(ErrFsNoData)
        << NOTHING_TO_EXPORT << QString() << 0;
    // An external id with a path separator is refused, not rewritten as a uid is. This name would
    // lead out of the offline folder, the one in the next row below it.
    QTest::newRow("id naming the parent folder")
        << one << "../x" << 0 << 0 << QByteArray() << 0 << false << int(ErrOfflineExportFile)
        << FILE_ERROR + QStringLiteral("недопустимое имя файла \"../x\"") << QString() << 0;
    QTest::newRow("id naming a sub-folder")
        << one << "a/b" << 0 << 0 << QByteArray() << 0 << false << int(ErrOfflineExportFile)
        << FILE_ERROR + QStringLiteral("недопустимое имя файла \"a/b\"") << QString() << 0;
    // The reply's data is the tag number, low byte first: 0A 04 is 0x040A, which the log shows as
    // 1034.
    QTest::newRow("block refused with a tag")
        << one << "tagged" << 0xD5 << 0x50B << hex("0A 04") << 0 << false << int(ErrFsForbiddenTags)
        << QString() << "[ТЭГ: 1034]" << 0;
    QTest::newRow("start refused") << one << "start" << 0xD4 << 0x502 << QByteArray() << 0 << false
                                   << int(ErrFsWrongState) << QString() << QString() << 0;
    // The first 0xD6 asks which one awaits confirmation; every confirmation is refused.
    QTest::newRow("confirmation refused four times")
        << one << "refused" << 0xD6 << 0x509 << QByteArray() << 1 << true << int(ErrFsBadParams)
        << QString() << QString() << 4;
}

void TestFrWorkerService::exportFailsWithoutFile()
{
    QFETCH(Messages, offline);
    QFETCH(QString, externalId);
    QFETCH(int, command);
    QFETCH(int, reply);
    QFETCH(QByteArray, replyData);
    QFETCH(int, skip);
    QFETCH(bool, lasting);
    QFETCH(int, result);
    QFETCH(QString, descr);
    QFETCH(QString, logged);
    QFETCH(int, confirmAttempts);
    QVERIFY(start(OFFLINE_MODE, offline));
    // Scripted after start(), because the start-up's own requests could otherwise use up the skip
    // count or meet the reply.
    if (command != 0) {
        RegisterEmulator::Scripted scripted;
        scripted.result = quint16(reply);
        scripted.data = replyData;
        scripted.skip = skip;
        // A lasting reply answers every later request of that command, which is what makes all
        // four attempts fail. A single refusal would be overcome by the next attempt, as in
        // exportRetriesRefusedConfirmation().
        scripted.once = !lasting;
        h_->emu().setScripted(quint16(command), scripted);
    }

    CoreTransaction tr = WorkerHarness::request(OpGetOfflineNotifications);
    tr.setExternalId(externalId);
    const CoreApiResult answer = run(tr);
    QCOMPARE(int(answer.result()), result);
    if (!descr.isEmpty())
        QVERIFY2(answer.descr().startsWith(descr), qPrintable(answer.descr()));
    if (!logged.isEmpty())
        QVERIFY(h_->log().contains(logged));
    QVERIFY(answer.data().isEmpty());

    // Nothing is left in the offline folder, nor beside it.
    QCOMPARE(offlineFiles(), QStringList());
    // offlineFiles() looks inside the folder alone, so the file that "../x" would name is looked
    // for separately.
    QVERIFY(!QFileInfo::exists(QDir(offlineDir()).filePath(QStringLiteral("../x"))));
    // A bad name and an empty storage are both found before 0xD4 is sent, so no reading is begun
    // in the storage for an export that cannot succeed.
    if (result == int(ErrOfflineExportFile) || result == int(ErrFsNoData))
        QVERIFY(h_->requests(0xD4).isEmpty());
    QCOMPARE(confirmations(h_->requests(0xD6)).size(), confirmAttempts);
    // What was read but not confirmed stays in the storage for the next export.
    QCOMPARE(h_->emu().state().storage.offline.size(), offline.size());
}

void TestFrWorkerService::exportKeepsConfirmedNotifications()
{
    QVERIFY(
        start(OFFLINE_MODE, {notification(9, hex("01 02 03 04")), notification(10, hex("05 06"))}));
    // The query, the first confirmation and the second query pass; the second confirmation
    // is refused.
    RegisterEmulator::Scripted refused;
    refused.result = 0x502;
    refused.skip = 3;
    h_->emu().setScripted(0xD6, refused);

    CoreTransaction tr = WorkerHarness::request(OpGetOfflineNotifications);
    tr.setExternalId(QStringLiteral("partly"));
    const CoreApiResult result = run(tr);
    QCOMPARE(int(result.result()), int(ErrFsWrongState));
    // One success and one refusal: 0x502 is not tried again, while 0x509 in the table above is
    // tried four times.
    QCOMPARE(confirmations(h_->requests(0xD6)).size(), 2);
    // Notification 9 has left the storage: the file is the only copy of it.
    QCOMPARE(h_->emu().state().storage.offline.size(), 1);
    QCOMPARE(offlineFiles(), QStringList{QStringLiteral("partly")});
    // Number 10 is in the file too, because both were read before the second confirmation failed.
    // It is also still in the storage, so for the moment it exists in both places.
    QCOMPARE(fileBytes(QDir(offlineDir()).filePath(QStringLiteral("partly"))),
             hex("01 02 03 04 05 06"));
    QVERIFY(h_->log().contains(QStringLiteral("the confirmed ones are kept in")));
}

void TestFrWorkerService::exportRetriesRefusedConfirmation()
{
    QVERIFY(start(OFFLINE_MODE, {notification(9, hex("01 02 03 04"))}));
    RegisterEmulator::Scripted refused;
    refused.result = 0x509;
    // The query passes and the first confirmation is refused. The success expected below depends
    // on that one request using the reply up, so the test relies on the default of "once".
    refused.skip = 1;
    h_->emu().setScripted(0xD6, refused);

    CoreTransaction tr = WorkerHarness::request(OpGetOfflineNotifications);
    tr.setExternalId(QStringLiteral("retry"));
    const CoreApiResult result = run(tr);
    QCOMPARE(int(result.result()), 0);
    // The second attempt repeats the first byte for byte, with the same number and the same check.
    QCOMPARE(confirmations(h_->requests(0xD6)),
             (QList<QByteArray>{hex("01 09 00 00 00 7C 0E"), hex("01 09 00 00 00 7C 0E")}));
    QCOMPARE(fileBytes(result.data().value("fileName").toString()), hex("01 02 03 04"));
}

void TestFrWorkerService::exportOfEmptySession()
{
    // The storage counts a notification but none in the current session: nothing is read, an
    // empty file is made, and what the storage asks to confirm is confirmed with check 0.
    QVERIFY(start(OFFLINE_MODE, {notification(9, hex("01 02 03 04"))}));
    RegisterEmulator::Scripted status;
    status.data = hex("01 00 09 00 00 00 00 00 00 00 00 00");
    h_->emu().setScripted(0xD3, status);

    CoreTransaction tr = WorkerHarness::request(OpGetOfflineNotifications);
    tr.setExternalId(QStringLiteral("empty"));
    const CoreApiResult result = run(tr);
    QCOMPARE(int(result.result()), 0);
    const QString path = QDir::cleanPath(offlineDir() + QStringLiteral("/empty"));
    QCOMPARE(result.data().value("fileName").toString(), path);
    QCOMPARE(fileBytes(path), QByteArray());
    QVERIFY(h_->requests(0xD4).isEmpty());
    QCOMPARE(confirmations(h_->requests(0xD6)), QList<QByteArray>{hex("01 09 00 00 00 00 00")});
}

void TestFrWorkerService::counters_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("ext");
    QTest::addColumn<QByteArray>("sent");
    // A QVariant because its type depends on the form: a number normally, the text "fs" in the
    // external form.
    QTest::addColumn<QVariant>("type");

    QTest::newRow("absent: the shift") << QVariantMap() << false << hex("00") << QVariant(0);
    // One byte goes to the register, so 256 (0x100) is sent as 00 and 257 (0x101) as 01. The
    // answer then names the type that was sent, not the number in the request.
    QTest::newRow("256: low byte 0, the shift")
        << QVariantMap{{"type", 256}} << false << hex("00") << QVariant(0);
    QTest::newRow("1: the totals") << QVariantMap{{"type", 1}} << false << hex("01") << QVariant(1);
    QTest::newRow("257: the totals")
        << QVariantMap{{"type", 257}} << false << hex("01") << QVariant(1);
    QTest::newRow("external form")
        << QVariantMap{{"type", 1}} << true << hex("01") << QVariant(QStringLiteral("fs"));
}

void TestFrWorkerService::counters()
{
    QFETCH(QVariantMap, params);
    QFETCH(bool, ext);
    QFETCH(QByteArray, sent);
    QFETCH(QVariant, type);
    QVERIFY(start(0));

    CoreTransaction tr = WorkerHarness::request(OpGetCounters, params);
    tr.setToExt(ext);
    const CoreApiResult result = run(tr);
    QCOMPARE(int(result.result()), 0);
    // Comparing the whole list also shows that the counters were asked for once.
    QCOMPARE(h_->requests(0x36), QList<QByteArray>{sent});
    QCOMPARE(result.data().value("type"), type);
}

void TestFrWorkerService::fsClean_data()
{
    QTest::addColumn<int>("versionType");
    QTest::addColumn<int>("versionReply");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("cleaned");

    // Type 1 refuses the clean and type 0 allows it. If the type cannot be read, the request ends
    // with that error and 0x60 is not sent.
    QTest::newRow("production storage") << 1 << 0 << int(ErrFsUndefined) << false;
    QTest::newRow("debug storage") << 0 << 0 << 0 << true;
    QTest::newRow("version not read") << 0 << 0x502 << int(ErrFsWrongState) << false;
}

void TestFrWorkerService::fsClean()
{
    QFETCH(int, versionType);
    QFETCH(int, versionReply);
    QFETCH(int, result);
    QFETCH(bool, cleaned);
    QVERIFY(start(0));
    // Changed after the start-up, so the worker has to ask the storage for its type anew; one
    // remembered from the start could give the wrong outcome.
    setStorage([versionType](EmuStorage &s) { s.versionType = quint8(versionType); });
    if (versionReply != 0)
        h_->fixture().script(0x33, quint16(versionReply));

    QCOMPARE(int(run(OpCleanFs).result()), result);
    const QList<quint16> codes = h_->requestCodes();
    // The version has to be asked before anything else goes out. value(0) gives 0 for an empty
    // list, so a request that sent nothing fails this check instead of reading past the end.
    QCOMPARE(codes.value(0), quint16(0x33));
    QCOMPARE(codes.contains(0x60), cleaned);
    // Whatever the outcome, the status is read again from the storage, every part of it.
    const QList<quint16> after = codes.mid(codes.indexOf(cleaned ? 0x60 : 0x33) + 1);
    for (const quint16 code : {0x30, 0x31, 0x32, 0x33, 0x3A, 0x10})
        QVERIFY2(after.contains(code),
                 qPrintable(QString::number(code, 16) + " in " + dumpCodes(codes)));
}

void TestFrWorkerService::ofdExchange_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<quint16>("command");
    // The status commands that follow it: the refresh of the parts the command changed.
    QTest::addColumn<QList<quint16>>("after");

    QTest::newRow("1: exchange state, nothing refreshed")
        << QVariantMap{{"cmd", 1}} << quint16(0x20) << QList<quint16>();
    QTest::newRow("2: connection state, status and transport")
        << QVariantMap{{"cmd", 2}, {"params", QVariantMap{{"connected", 1}}}} << quint16(0x21)
        << QList<quint16>{0x30, 0x20};
    // Only the notification state is refreshed, which a storage registered without marked
    // goods does not have: the status is not read again.
    QTest::newRow("7: marking reading cancelled, no status read")
        << QVariantMap{{"cmd", 7}} << quint16(0xBD) << QList<quint16>();
}

void TestFrWorkerService::ofdExchange()
{
    QFETCH(QVariantMap, params);
    QFETCH(quint16, command);
    QFETCH(QList<quint16>, after);
    QVERIFY(start(0));

    CoreTransaction tr = WorkerHarness::request(OpOfdExchange, params);
    // The issued uid is what lets this operation through, so it must be generated and issued
    // before the request is sent. The test cashier is not added, as a login would not help.
    InProcessTransactions::issue(tr.genUid());
    const CoreApiResult result = h_->run(tr);
    QCOMPARE(int(result.result()), 0);
    // The answer nests the request: its "cmd" holds a map whose own "cmd" is the number that was
    // asked for.
    QCOMPARE(result.data().value("cmd").toMap().value("cmd").toInt(), params.value("cmd").toInt());
    QCOMPARE(result.data().value("error").toInt(), 0);
    const QList<quint16> codes = h_->requestCodes();
    QVERIFY2(codes.contains(command), qPrintable(dumpCodes(codes)));
    // For a missing command indexOf() would give -1 and mid(0) the whole list, which is why the
    // check above comes first. The lists must match in full, so an extra status read fails too.
    QCOMPARE(codes.mid(codes.indexOf(command) + 1), after);
}

void TestFrWorkerService::downloadCashiers_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("ext");
    // The number of reads that succeed before one fails; -1 leaves them all working.
    QTest::addColumn<int>("failAfter");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<int>>("ids");

    // One read for each of the 20 entries, made of 01 and the entry's number: 01 01 up to 01 14 in
    // hexadecimal.
    QList<QByteArray> all;
    for (int i = 1; i <= 20; ++i)
        all << QByteArray::fromHex("01") + char(i);
    QTest::newRow("whole table") << QVariantMap() << false << -1 << 0 << all << QList<int>{1, 5};
    QTest::newRow("whole table, external form")
        << QVariantMap() << true << -1 << 0 << all << QList<int>{1, 5};
    QTest::newRow("entry 5 alone") << QVariantMap{{"cashierId", 5}} << false << -1 << 0
                                   << QList<QByteArray>{hex("01 05")} << QList<int>{5};
    // An entry without a valid cashier is no error: the code is 0 and the list is empty.
    QTest::newRow("an entry without a valid cashier")
        << QVariantMap{{"cashierId", 7}} << false << -1 << 0 << QList<QByteArray>{hex("01 07")}
        << QList<int>();
    // Two reads pass. The refused third is in the journal as well, hence three expected reads, and
    // cashier 1, already read by then, is not returned.
    QTest::newRow("third read fails")
        << QVariantMap() << false << 2 << int(ErrFsWrongState) << all.mid(0, 3) << QList<int>();
}

void TestFrWorkerService::downloadCashiers()
{
    QFETCH(QVariantMap, params);
    QFETCH(bool, ext);
    QFETCH(int, failAfter);
    QFETCH(int, result);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<int>, ids);
    QVERIFY(start(0));
    // Joins cashier 1 from start(): the expected ids 1 and 5 depend on setCashiers() leaving the
    // other entries in place.
    h_->setCashiers({WorkerHarness::cashier(5, QStringLiteral("oleg"), QStringLiteral("Zp-3301m"),
                                            40917, Cashier::Receipts)});
    if (failAfter >= 0)
        h_->fixture().script(0x101, 0x502, QByteArray(), failAfter);

    CoreTransaction tr = WorkerHarness::request(OpDownloadCashiers, params);
    tr.setToExt(ext);
    const CoreApiResult answer = run(tr);
    QCOMPARE(int(answer.result()), result);
    // Each read names the cashier table and the entry after the 5-byte prefix.
    QList<QByteArray> sent;
    for (const QByteArray &r : h_->requests(0x101))
        sent << r.mid(5);
    QCOMPARE(sent, reads);

    QList<int> got;
    const QVariantList cashiers = answer.data().value("cashiers").toList();
    for (const QVariant &c : cashiers)
        got << c.toMap().value("id").toInt();
    QCOMPARE(got, ids);
    if (failAfter >= 0) {
        QVERIFY(answer.data().isEmpty());
        // 1282 is the scripted 0x502 in decimal.
        QVERIFY(h_->log().contains(QStringLiteral("Ошибка чтения данных кассира: 1282")));
    }
    for (const QVariant &c : cashiers) {
        const QVariantMap map = c.toMap();
        // The external form spells the permissions out as a map, the other form does not.
        QCOMPARE(map.value("permissions").typeId() == QMetaType::QVariantMap, ext);
        QVERIFY2(!map.contains("password") && !map.contains("pin"), qPrintable(jsonText(map)));
    }
    // The check above covers two key names; this one finds the values under whatever key they
    // might appear.
    const QString text = jsonText(answer.data());
    for (const QString &secret :
         {PASSWORD, QString::number(PIN), QStringLiteral("Zp-3301m"), QStringLiteral("40917")})
        QVERIFY2(!text.contains(secret), qPrintable(text));
    for (const QString &line : h_->log().all())
        QVERIFY2(!line.contains(PASSWORD) && !line.contains(QString::number(PIN))
                     && !line.contains(QStringLiteral("Zp-3301m")),
                 qPrintable(line));
}

void TestFrWorkerService::ofdSettingsSavedAndLoaded()
{
    QVERIFY(start(0));
    OfdSettings settings;
    // The INN is what the settings are looked up by in the database at the end.
    settings.setInn(testsupport::sampleRegistration().ofdInn());
    settings.setAddress(QStringLiteral("127.0.0.1"));
    settings.setPort(17001);
    settings.setQueryInterval(15000);
    settings.setName(QStringLiteral("Оператор"));

    const CoreApiResult saved = run(OpSetOfdSettings, settings.toMap());
    QCOMPARE(int(saved.result()), 0);
    QCOMPARE(saved.data().value("addr").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(saved.data().value("port").toInt(), 17001);

    const CoreApiResult loaded = run(OpGetOfdSettings);
    QCOMPARE(int(loaded.result()), 0);
    QCOMPARE(loaded.data(), saved.data());
    OfdSettings stored;
    // Reads the database past the worker, because the two answers above could also agree on
    // settings held in memory alone.
    QVERIFY(CoreConfigDB().loadCurrentOfd(settings.inn(), stored));
    QCOMPARE(stored.address(), QStringLiteral("127.0.0.1"));
    QCOMPARE(int(stored.port()), 17001);
}

void TestFrWorkerService::selfTestPrintsNothing()
{
    QVERIFY(start(0));
    const CoreApiResult result =
        h_->run(WorkerHarness::request(OpSelfTest, QVariantMap(), QString(), QString()));
    QCOMPARE(int(result.result()), 0);
    const QList<quint16> codes = h_->requestCodes();
    QVERIFY(codes.contains(0x30));
    // The print commands seen in these tests, such as 0x1C3 for text and 0x1C5 for the cut, lie in
    // this range. The page is still put together, which the log line below shows.
    for (const quint16 code : codes)
        QVERIFY2(code < 0x1C0 || code > 0x1CF, qPrintable(QString::number(code, 16)));
    QVERIFY(h_->log().contains(QStringLiteral("Self test page blocks:")));
}

// Gives this file its own main() without a GUI. The .moc include after it is needed because a
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFrWorkerService)
#include "tst_frworkerservice.moc"
