// The archive document routes and the offline-notification export through the whole daemon
// and the register emulator as child processes, as su, over raw sockets: the answers built
// from the emulator's archive fixture, the export files in the data folder and the frames
// the register saw.
#include "tests/filetestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tests/shiftreceiptroutes.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace {

using filetest::fileBytes;
using filetest::unzip;

using Reply = DaemonFixture::Reply;

// Registration mode given to the register behind offline_. archive_ is built with mode 0, and
// there the same export routes answer 204 with no body.
const quint8 OFFLINE_MODE = 0x02;
// The highest document number the tests look up successfully. LAST + 1 is used as the first number
// the daemon has to refuse.
const quint32 LAST = EmuArchive::FIXTURE_LAST;
const int REGISTRATIONS = EmuArchive::FIXTURE_REGISTRATIONS;

// Two offline notification records; the second spans two of the daemon's read blocks.
const QByteArray RECORD_1 = QByteArray::fromHex("00410001") + QByteArray(300, '\x11');
// With their four leading bytes the records are 304 and 1504 bytes long. The different fill bytes
// make a swapped order, a lost block or a repeated one show up when an export is compared with
// RECORD_1 + RECORD_2.
const QByteArray RECORD_2 = QByteArray::fromHex("0102fffe") + QByteArray(1500, '\x22');

QByteArray api(const QByteArray &name)
{
    return "/api350/v1/" + name;
}

EmuStorage::Message offlineMessage(quint32 number, const QByteArray &bytes)
{
    EmuStorage::Message m;
    m.number = number;
    m.dt = QDateTime::currentDateTime();
    m.bytes = bytes;
    return m;
}

// The archive fixture in place of the fixture's seed, with its model record and cashiers.
std::function<void(EmuState &)> archiveState(quint8 mode, const QList<EmuStorage::Message> &offline)
{
    // Captures by value, because the function is stored in the fixture's options and runs after
    // archiveState has returned. The model and cashiers are copied out of the seed before the last
    // line overwrites the whole state; without that the log-ins of the seed would be lost.
    return [mode, offline](EmuState &state) {
        EmuRegistrationData reg;
        reg.mode = mode;
        EmuState archive = EmuState::archiveFixture(reg);
        archive.model = state.model;
        archive.cashiers = state.cashiers;
        archive.storage.offline = offline;
        state = archive;
    };
}

// Puts the records into the running emulator's offline queue, in place of what it holds.
bool queueOffline(const DaemonFixture &fx, const QList<QPair<quint32, QByteArray>> &records)
{
    QJsonArray list;
    for (const auto &record : records) {
        // The number goes in as a double because a quint32 converts equally well to several
        // QJsonValue constructors and would not compile. A double holds every 32-bit value
        // exactly. The bytes travel as hex text, since JSON has no binary type.
        list.append(
            QJsonObject{{QStringLiteral("number"), double(record.first)},
                        {QStringLiteral("dt"), QString()},
                        {QStringLiteral("bytes"), QString::fromLatin1(record.second.toHex())}});
    }
    const QJsonObject set{
        {QStringLiteral("storage"), QJsonObject{{QStringLiteral("offline"), list}}}};
    // An answer without "ok" reads as false, so callers wrap the call in QVERIFY. An empty record
    // list is valid and is how the tests clear the queue.
    return fx
        .emulatorCommand(
            {{QStringLiteral("cmd"), QStringLiteral("state")}, {QStringLiteral("set"), set}})
        .value(QStringLiteral("ok"))
        .toBool();
}

int offlineQueueSize(const DaemonFixture &fx)
{
    // Reads the queue back from the emulator's full state. A level missing from the answer turns
    // into an empty object or array, so the result is then 0.
    return int(fx.emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("state")}})
                   .value(QStringLiteral("state"))
                   .toObject()
                   .value(QStringLiteral("storage"))
                   .toObject()
                   .value(QStringLiteral("offline"))
                   .toArray()
                   .size());
}

QString offlineDir(const DaemonFixture &fx)
{
    return fx.dataDir() + QStringLiteral("/offline");
}

// Every file below the offline folder, as paths relative to it.
QStringList offlineTree(const DaemonFixture &fx)
{
    QStringList out;
    // Folders are listed as well as files, so a subfolder created by mistake also changes the
    // result. A folder that does not exist gives an empty list, which the tests expecting no
    // export at all compare against.
    QDirIterator it(offlineDir(fx), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(offlineDir(fx)).relativeFilePath(it.next());
    // Directory order is not defined, and the tests compare whole lists taken before and after a
    // request, so the order has to be made stable.
    out.sort();
    return out;
}

// The journal lines of frames the register received with the code.
QStringList framesIn(const QStringList &journal, quint16 code)
{
    // The code is padded to four lower-case hex digits, so 0xD6 is searched for as " in frame
    // code=0x00d6 ". The text must match the journal's own format exactly, or the counts taken
    // from it silently become 0.
    const QString mark = QStringLiteral(" in frame code=0x%1 ").arg(code, 4, 16, QLatin1Char('0'));
    QStringList out;
    for (const QString &line : journal) {
        if (line.contains(mark))
            out << line;
    }
    return out;
}

// The printer's commands: text, raw bytes, cut, image, bar code, QR code.
bool isPrintCode(quint16 code)
{
    // Both ends are included, which makes six codes, one for each command named above.
    return code >= 0x1C3 && code <= 0x1C8;
}

int printFrames(const DaemonFixture &fx)
{
    // Kept in a local so that begin() and end() belong to the same list.
    const QList<quint16> codes = fx.requestCodes();
    return int(std::count_if(codes.begin(), codes.end(), isPrintCode));
}

bool setStorage(const DaemonFixture &fx, const QJsonObject &storage)
{
    return fx
        .emulatorCommand(
            {{QStringLiteral("cmd"), QStringLiteral("state")},
             {QStringLiteral("set"), QJsonObject{{QStringLiteral("storage"), storage}}}})
        .value(QStringLiteral("ok"))
        .toBool();
}

int framesReceived(const DaemonFixture &fx)
{
    // Tests take this count before and after a request. An unchanged count means the daemon
    // answered without sending the register anything.
    return int(fx.requestCodes().size());
}

QJsonObject failure(int result, const QString &message)
{
    // Compared with the whole answer, so an additional key such as "document" in a refusal fails
    // the test too.
    return QJsonObject{{QStringLiteral("result"), result}, {QStringLiteral("message"), message}};
}

// Cashiers of the offline fixture beside su, each with one right, and their passwords.
struct RightCashier
{
    int id;
    const char *login;
    Cashier::Permission right;
};
const RightCashier RIGHT_CASHIERS[] = {{2, "receipts", Cashier::Receipts},
                                       {3, "settings", Cashier::Settings},
                                       {4, "reports", Cashier::Reports},
                                       {5, "exports", Cashier::OfflineNotifications}};

QString rightCashierPassword(int id)
{
    // Gives each cashier a different password that can be worked out again from the id: 2 gives
    // "pass74word", 5 gives "pass185word". The test that logs in calls this function again instead
    // of storing the passwords.
    return QStringLiteral("pass%1word").arg(id * 37);
}

Cashier rightCashier(const RightCashier &c)
{
    Cashier cashier;
    cashier.setId(c.id);
    cashier.setLogin(QString::fromLatin1(c.login));
    cashier.setName(QStringLiteral("Кассир %1").arg(c.id));
    cashier.setPassword(rightCashierPassword(c.id));
    cashier.setPin(1000 + c.id);
    // Exactly one right is set, so an answer that differs between two cashiers can be put down to
    // that right.
    cashier.setPermissions(Cashier::Permissions(c.right));
    return cashier;
}

// Compared byte for byte, so the four-space indent, the order of the keys and the final line feed
// are part of what is checked.
const QByteArray UNAUTHORISED =
    "{\n    \"message\": \"DOSTUP ZAPRESCHEN\",\n    \"result\": 33554833\n}\n";

// The routes withoutLogIn tries without credentials and with a wrong password. A route left out of
// this list is not covered by that test.
const QList<QByteArray> ROUTES = {
    "findfsdoc.json", "doccopy.json", "ofdticket.json",           "fiscaldoc.json",
    "tlvdoc.json",    "regdoc.json",  "offlineNotifications.bin", "offlineNotifications.zip",
};

} // namespace

// Qt Test runs the slots in the order they are declared, and the tests rely on it. They share two
// daemons whose data folders, queues and journals carry over: exportFile creates export A,
// exportArchive packs it, and storedExportNeedsTheRight reads both files. Counts of frames, files
// and printed lines are therefore compared with a value taken earlier in the same test, not with
// fixed totals.
class TestReportsDaemon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Offline register with two notifications queued.
    void exportFile();
    void exportArchive();
    void exportWithoutLogIn();
    void storedExportNeedsTheRight();
    void exportNameOutside();
    void exportsWithoutId();
    void exportInFlight();

    // Online register with the archive fixture.
    void exportOnline();
    void findDocument();
    void ofdTicket();
    void registrationReports();
    void tlvDocuments();
    void copies();
    void copyOfReceipt();
    void reports();
    void withoutLogIn();

    // Unfiscalised register.
    void notFiscalised();

private:
    // Returns the shared online daemon, starting it at the first call, or nullptr if it could not
    // be started. Callers check the pointer before they use it.
    DaemonFixture *archive();

    // Started in initTestCase and used by the export tests without a null check. If initTestCase
    // fails, Qt Test does not run the test functions.
    std::unique_ptr<DaemonFixture> offline_;
    std::unique_ptr<DaemonFixture> archive_;
};

void TestReportsDaemon::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    offline_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    const auto archive =
        archiveState(OFFLINE_MODE, {offlineMessage(41, RECORD_1), offlineMessage(42, RECORD_2)});
    // Wraps the archive state to add the four cashiers to those carried over from the seed, so su
    // can still log in beside them. The state is adjusted before start(), so the register already
    // knows the cashiers when the daemon first talks to it.
    options.state = [archive](EmuState &state) {
        archive(state);
        for (const RightCashier &c : RIGHT_CASHIERS)
            state.cashiers.insert(c.id, rightCashier(c).toCatalogRecord());
    };
    QVERIFY2(offline_->prepare(options), qPrintable(offline_->error()));
    QVERIFY2(offline_->start(), qPrintable(offline_->error()));
}

void TestReportsDaemon::cleanupTestCase()
{
    // archive_ stays null when no test asked for it or its start failed, hence the check. The logs
    // have to be read before the fixtures are released below.
    for (DaemonFixture *fx : {offline_.get(), archive_.get()}) {
        if (fx)
            QVERIFY2(!fx->daemonLog().contains(fx->suPassword()), "su's password in the log");
    }
    offline_.reset();
    archive_.reset();
}

DaemonFixture *TestReportsDaemon::archive()
{
    if (!archive_) {
        auto fx = std::make_unique<DaemonFixture>();
        DaemonFixture::Options options;
        options.state = archiveState(0, {});
        // The fixture is moved into archive_ only after both steps succeed. After a failure
        // archive_ stays null, so the next test that calls this tries again with a new fixture
        // instead of using a half-started one.
        if (!fx->prepare(options) || !fx->start()) {
            qWarning().noquote() << fx->error();
            return nullptr;
        }
        archive_ = std::move(fx);
    }
    return archive_.get();
}

void TestReportsDaemon::exportFile()
{
    DaemonFixture &fx = *offline_;
    const Reply r = fx.get(api("offlineNotifications.bin?externalid=A"));
    QCOMPARE(r.status, 200);
    // The export is the records' bytes joined in queue order with nothing between them. The same
    // bytes must be in the file named after the external id, checked below.
    QCOMPARE(r.body, RECORD_1 + RECORD_2);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(r.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(fileBytes(offlineDir(fx) + QStringLiteral("/A")), r.body);

    // Both records confirmed to the storage, each with its number, and the queue is empty.
    const QStringList confirmations = framesIn(fx.journal(), 0xD6).filter(" data=01");
    QCOMPARE(confirmations.size(), 2);
    // After the leading byte 01 comes the record's number as four bytes, lowest first: 41 is 0x29
    // and gives 29000000, 42 gives 2a000000. The positions in the list also show that 41 was
    // confirmed before 42.
    QVERIFY2(confirmations.at(0).contains(" data=0129000000"), qPrintable(confirmations.at(0)));
    QVERIFY2(confirmations.at(1).contains(" data=012a000000"), qPrintable(confirmations.at(1)));
    QCOMPARE(offlineQueueSize(fx), 0);

    // The stored export answers again without the register, whatever the storage holds now.
    QVERIFY(queueOffline(fx, {{43, QByteArray("new")}}));
    // Taken right before the request, so any difference comes from the request alone. Record 43 is
    // in the queue at this point: a fresh export would return "new" and empty the queue, while the
    // stored one leaves it at 1.
    const int frames = framesReceived(fx);
    const Reply again = fx.request("POST", api("offlineNotifications.bin?externalid=A"));
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, r.body);
    QCOMPARE(framesReceived(fx), frames);
    QCOMPARE(offlineQueueSize(fx), 1);
    // Removes record 43, which the stored answer left behind, so that it does not reach a later
    // export.
    QVERIFY(queueOffline(fx, {}));
}

void TestReportsDaemon::exportArchive()
{
    DaemonFixture &fx = *offline_;
    const int frames = framesReceived(fx);
    // The key is in upper case here and in lower case elsewhere; both have to find export A. The
    // archive is made from the file exportFile left, which is why the frame count must not move.
    const Reply r = fx.get(api("offlineNotifications.zip?EXTERNALID=A"));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/zip"));
    const QString zip = offlineDir(fx) + QStringLiteral("/A.zip");
    QCOMPARE(fileBytes(zip), r.body);
    // -Z1 prints the entry names one per line, so "A\n" means a single entry named after the
    // external id. -p writes the entry's contents to the output for the comparison below.
    QCOMPARE(unzip({QStringLiteral("-Z1"), zip}), QByteArray("A\n"));
    QCOMPARE(unzip({QStringLiteral("-p"), zip}), RECORD_1 + RECORD_2);
    QCOMPARE(framesReceived(fx), frames);
    QCOMPARE(offlineTree(fx), QStringList({"A", "A.zip"}));
}

void TestReportsDaemon::exportWithoutLogIn()
{
    DaemonFixture &fx = *offline_;
    QVERIFY(queueOffline(fx, {{44, RECORD_1}}));
    const QStringList before = offlineTree(fx);
    for (const char *route : {"offlineNotifications.bin", "offlineNotifications.zip"}) {
        for (const char *method : {"GET", "POST"}) {
            // The last argument, false, sends the request without the log-in. An export that went
            // through anyway would create U or U.zip and empty the queue, and both are checked
            // after the loop.
            const Reply r = fx.request(method, api(QByteArray(route) + "?externalid=U"), {},
                                       QByteArray(), false);
            QCOMPARE(r.status, 401);
            QCOMPARE(r.body, UNAUTHORISED);
        }
    }
    QCOMPARE(offlineTree(fx), before);
    QCOMPARE(offlineQueueSize(fx), 1);
}

// The stored export A goes only to a cashier who may export: the others get what a fresh export
// gives them, the register's refusal, and the register is not asked for the notifications.
void TestReportsDaemon::storedExportNeedsTheRight()
{
    DaemonFixture &fx = *offline_;
    QVERIFY(queueOffline(fx, {{45, RECORD_1}}));
    const QStringList before = offlineTree(fx);
    QVERIFY(before.contains(QStringLiteral("A")));
    // Read before the loop, so the answers are compared with the file as it was before any of
    // these cashiers asked for it.
    const QByteArray stored = fileBytes(offlineDir(fx) + QStringLiteral("/A"));
    for (const RightCashier &c : RIGHT_CASHIERS) {
        const QList<QPair<QByteArray, QByteArray>> auth{
            {"Authorization",
             httptest::basic(QString::fromLatin1(c.login), rightCashierPassword(c.id))}};
        const bool allowed = c.right == Cashier::OfflineNotifications;
        // Each cashier first tries an export under a name of their own, such as "Nreceipts". For
        // those without the right this gives the refusal that the request for A must repeat; for
        // "exports" it really takes record 45 from the queue.
        const Reply fresh = fx.get(api("offlineNotifications.bin?externalid=N") + c.login, auth);
        for (const char *route : {"offlineNotifications.bin", "offlineNotifications.zip"}) {
            const Reply r = fx.get(api(QByteArray(route) + "?externalid=A"), auth);
            if (allowed) {
                QCOMPARE(r.status, 200);
                QCOMPARE(r.body, QByteArray(route).endsWith(".zip")
                                     ? fileBytes(offlineDir(fx) + QStringLiteral("/A.zip"))
                                     : stored);
            } else {
                QVERIFY2(r.status == 500, c.login);
                // Comparing with the fresh refusal means the answer does not reveal that an export
                // named A is already stored.
                QCOMPARE(r.body, fresh.body);
                QCOMPARE(fresh.status, 500);
            }
        }
    }
    // Only the cashier with the right exported the queued record.
    QCOMPARE(offlineQueueSize(fx), 0);
    // Refused exports must leave no file, so only "Nexports" is new. It can simply be appended
    // because it sorts after "A" and "A.zip", and offlineTree returns a sorted list.
    QCOMPARE(offlineTree(fx), (before + QStringList{"Nexports"}));
    QVERIFY(queueOffline(fx, {}));
    // su keeps it.
    const Reply su = fx.get(api("offlineNotifications.bin?externalid=A"));
    QCOMPARE(su.status, 200);
    QCOMPARE(su.body, stored);
}

void TestReportsDaemon::exportNameOutside()
{
    DaemonFixture &fx = *offline_;
    const QStringList before = offlineTree(fx);
    const int frames = framesReceived(fx);
    // The external id becomes a file name, so it must not lead out of the folder or into a
    // subfolder. %5C is an encoded backslash: the third id arrives as ".\..", which tests the
    // check after decoding.
    for (const char *query : {"externalid=..", "externalid=a/b", "externalid=.%5C.."}) {
        const Reply r = fx.get(api(QByteArray("offlineNotifications.bin?") + query));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.json().value("result").toInt(), 33554832);
    }
    // The name is refused before the register is asked, so no record can be read and confirmed for
    // an export that has nowhere to go.
    QCOMPARE(framesReceived(fx), frames);
    QCOMPARE(offlineTree(fx), before);
}

void TestReportsDaemon::exportsWithoutId()
{
    DaemonFixture &fx = *offline_;
    QStringList names = offlineTree(fx);
    // Even rounds ask for the .zip and odd rounds for the .bin. Five rounds add two files each and
    // five add one, fifteen in all, and no round may overwrite a file of an earlier one.
    for (int i = 0; i < 10; ++i) {
        // 42 bytes that differ in each round, so a file holding an earlier round's export cannot
        // pass for the new one.
        const QByteArray record = QByteArray::fromHex("5a00") + QByteArray::number(i).repeated(40);
        QVERIFY(queueOffline(fx, {{quint32(100 + i), record}}));
        const Reply r =
            fx.get(api(i % 2 ? "offlineNotifications.bin" : "offlineNotifications.zip"));
        QCOMPARE(r.status, 200);
        const QStringList now = offlineTree(fx);
        // Each export leaves its own file directly in the folder (and its archive for .zip).
        QCOMPARE(now.size(), names.size() + (i % 2 ? 1 : 2));
        for (const QString &name : now) {
            QVERIFY2(!name.contains(QLatin1Char('/')), qPrintable(name));
            QVERIFY(QFileInfo(offlineDir(fx) + QLatin1Char('/') + name).isFile());
            // Without an external id the test cannot know the file's name, so it finds the new
            // file by comparing with the previous listing. Archives are passed over because their
            // bytes are not the record itself.
            if (!names.contains(name) && !name.endsWith(QLatin1String(".zip")))
                QCOMPARE(fileBytes(offlineDir(fx) + QLatin1Char('/') + name), record);
        }
        if (i % 2)
            QCOMPARE(r.body, record);
        names = now;
    }
}

void TestReportsDaemon::exportInFlight()
{
    DaemonFixture &fx = *offline_;
    QVERIFY(queueOffline(fx, {{51, RECORD_1}, {52, RECORD_2}}));
    // Delays each answer to 0xD5 so the first export is still reading when the second request
    // arrives. It must be set before the first request is sent, and it stays in force until
    // clearEmulatorFaults.
    QVERIFY(fx.addEmulatorFault(QStringLiteral("first-byte-delay=1500@0xD5:persistent")));
    // Earlier tests have left 0xD5 frames in the journal. The wait below therefore looks for more
    // than this number, not for the first one.
    const int reads = int(framesIn(fx.journal(), 0xD5).size());
    const int firstReads = int(framesIn(fx.journal(), 0xD4).filter(" data=00 ").size());

    httptest::RawClient first;
    QVERIFY(first.connectTo(fx.port()));
    // Sent without waiting for the answer, which is read further down. Two separate connections
    // are needed for the requests to overlap.
    first.send(fx.requestBytes("GET", api("offlineNotifications.bin?externalid=C")));
    // The second comes while the first export reads the storage.
    QVERIFY(fx.waitJournal(
        [reads](const QStringList &journal) { return framesIn(journal, 0xD5).size() > reads; }));
    httptest::RawClient second;
    QVERIFY(second.connectTo(fx.port()));
    second.send(fx.requestBytes("GET", api("offlineNotifications.bin?externalid=C")));

    Reply a;
    Reply b;
    QVERIFY(first.read(a));
    QVERIFY(second.read(b));
    QVERIFY(fx.clearEmulatorFaults());
    QList<Reply> replies = {a, b};
    // The test accepts either request as the one refused. Sorting by status puts the 200 before
    // the 409, so the checks can use fixed positions.
    std::sort(replies.begin(), replies.end(),
              [](const Reply &x, const Reply &y) { return x.status < y.status; });
    QCOMPARE(replies.at(0).status, 200);
    QCOMPARE(replies.at(0).body, RECORD_1 + RECORD_2);
    QCOMPARE(replies.at(1).status, 409);
    QCOMPARE(replies.at(1).body,
             QByteArray("{\n    \"message\": \"Conflict\",\n    \"result\": 33554841\n}\n"));
    QCOMPARE(fileBytes(offlineDir(fx) + QStringLiteral("/C")), RECORD_1 + RECORD_2);
    QCOMPARE(offlineQueueSize(fx), 0);
    // One export only: the records were read once each.
    QCOMPARE(framesIn(fx.journal(), 0xD4).filter(" data=00 ").size(), firstReads + 1);
}

void TestReportsDaemon::exportOnline()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    // With a record waiting, the 204 below can only come from the register's mode and not from an
    // empty queue. The record must still be queued afterwards.
    QVERIFY(queueOffline(*fx, {{61, RECORD_1}}));
    for (const char *route : {"offlineNotifications.bin", "offlineNotifications.zip"}) {
        const Reply r = fx->get(api(QByteArray(route) + "?externalid=B"));
        QCOMPARE(r.status, 204);
        QVERIFY(r.body.isEmpty());
    }
    QCOMPARE(offlineTree(*fx), QStringList());
    QCOMPARE(offlineQueueSize(*fx), 1);
}

void TestReportsDaemon::findDocument()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    // Both refusals below must come without a read of the document, so the number of 0x40 frames
    // has to stay the same until the first successful search.
    const int found = int(framesIn(fx->journal(), 0x40).size());
    QCOMPARE(fx->get(api("findfsdoc.json")).json(),
             failure(6, QStringLiteral("Не указан номер документа")));
    QCOMPARE(fx->get(api("findfsdoc.json?fd=") + QByteArray::number(LAST + 1)).json(),
             failure(6, QStringLiteral("В ФН нет такого документа")));
    QCOMPARE(framesIn(fx->journal(), 0x40).size(), found);

    const Reply last = fx->get(api("findfsdoc.json?fd=") + QByteArray::number(LAST));
    QCOMPARE(last.status, 200);
    // The default of -1 matters: without it a missing "result" would read as 0 and pass for
    // success.
    QCOMPARE(last.json().value("result").toInt(-1), 0);
    QCOMPARE(last.json().value("document").toObject().value("docNumber").toInt(), int(LAST));

    // "fd" wins over "number", its key in any letter case.
    const Reply third = fx->get(api("findfsdoc.json?FD=3&number=5"));
    QCOMPARE(third.json().value("document").toObject().value("docNumber").toInt(), 3);
    const QStringList reads = framesIn(fx->journal(), 0x40);
    // One read for LAST and one for document 3, so each search costs a single 0x40 frame. The last
    // one carries 3 as four bytes, lowest first: 03000000.
    QCOMPARE(reads.size(), found + 2);
    QVERIFY2(reads.last().contains("03000000"), qPrintable(reads.last()));

    // A document with the operator's receipt carries it; a failed read of the receipt leaves
    // the document's map with an empty one.
    const QByteArray ticketed =
        api("findfsdoc.json?fd=") + QByteArray::number(int(EmuArchive::FIXTURE_RECEIPT_TICKET));
    const QJsonObject withTicket = fx->get(ticketed).json().value("document").toObject();
    QVERIFY(withTicket.value("hasTicket").toBool());
    static const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]+$"));
    QVERIFY2(lowerHex.match(withTicket.value("ticket").toString()).hasMatch(),
             qPrintable(withTicket.value("ticket").toString()));
    // Makes the register fail the next 0x41 command once. Later reads of the receipt work normally
    // again, which matters because ofdTicket uses the same document and the same daemon.
    QVERIFY(fx->emulatorCommand(
                  {{"cmd", "script"}, {"command", 0x41}, {"result", 0x128}, {"once", true}})
                .value("ok")
                .toBool());
    const Reply failed = fx->get(ticketed);
    QCOMPARE(failed.json().value("result").toInt(), 80);
    const QJsonObject withoutTicket = failed.json().value("document").toObject();
    QCOMPARE(withoutTicket.value("docNumber").toInt(), int(EmuArchive::FIXTURE_RECEIPT_TICKET));
    // Has to be checked separately, because a missing key would also give an empty string in the
    // next check.
    QVERIFY2(withoutTicket.contains("ticket"), failed.body.constData());
    QVERIFY(withoutTicket.value("ticket").toString().isEmpty());
    const int readsBeforePost = int(framesIn(fx->journal(), 0x40).size());

    // No archive route takes a POST.
    const Reply post = fx->post(api("findfsdoc.json"), QByteArray("{}"));
    QCOMPARE(post.status, 404);
    QCOMPARE(post.body,
             QByteArray("{\n    \"message\": \"Not Found\",\n    \"result\": 33554836\n}\n"));
    QCOMPARE(framesIn(fx->journal(), 0x40).size(), readsBeforePost);
}

void TestReportsDaemon::ofdTicket()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    const Reply r = fx->get(api("ofdticket.json?number=")
                            + QByteArray::number(int(EmuArchive::FIXTURE_RECEIPT_TICKET)));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const QJsonObject document = r.json().value("document").toObject();
    // QJsonObject returns its keys sorted, so this compares the exact set: one key more or less
    // fails.
    QCOMPARE(document.keys(), QStringList({"docNumber", "dt", "sign"}));
    QCOMPARE(document.value("docNumber").toInt(), int(EmuArchive::FIXTURE_RECEIPT_TICKET));
    // Only the end is matched: the time must carry an offset from UTC, such as "+03:00".
    static const QRegularExpression dt(QStringLiteral("[+-]\\d\\d:\\d\\d$"));
    QVERIFY2(dt.match(document.value("dt").toString()).hasMatch(),
             qPrintable(document.value("dt").toString()));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
    QVERIFY(hex.match(document.value("sign").toString()).hasMatch());
}

void TestReportsDaemon::registrationReports()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    const QJsonObject tooMany =
        failure(1304, QStringLiteral("В ФН не было столько перерегистраций"));
    QCOMPARE(fx->get(api("regdoc.json?number=") + QByteArray::number(REGISTRATIONS + 1)).json(),
             tooMany);
    // Cut to one byte, -255 would be 1, a number that is accepted further down. The refusal shows
    // the value is judged before any such narrowing.
    QCOMPARE(fx->get(api("regdoc.json?number=-255&short=1")).json(), tooMany);

    const int reports = int(framesIn(fx->journal(), 0x43).size());
    const int records = int(framesIn(fx->journal(), 0x45).size());
    const Reply parsed = fx->get(api("regdoc.json?number=1&short=TRUE"));
    QCOMPARE(parsed.json().value("result").toInt(-1), 0);
    QVERIFY(!parsed.json().value("document").toObject().isEmpty());
    // The short form needs one 0x43 frame and no 0x45 frames. Writing "TRUE" in capitals also
    // checks that the flag's value is read in any letter case.
    QCOMPARE(framesIn(fx->journal(), 0x43).size(), reports + 1);
    QCOMPARE(framesIn(fx->journal(), 0x45).size(), records);
}

void TestReportsDaemon::tlvDocuments()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    const QByteArray query =
        "?fd=" + QByteArray::number(int(EmuArchive::FIXTURE_RECEIPT)) + "&silent=1";
    const int printed = int(fx->printJournal().size());
    QList<QList<quint16>> codes;
    QList<QJsonObject> documents;
    for (const char *route : {"fiscaldoc.json", "tlvdoc.json"}) {
        const int before = framesReceived(*fx);
        const Reply r = fx->get(api(QByteArray(route) + query));
        QCOMPARE(r.json().value("result").toInt(-1), 0);
        documents << r.json().value("document").toObject();
        // Keeps only the frames this request caused. Equal lists for the two routes mean they ask
        // the register for the same things in the same order, in addition to returning the same
        // document.
        codes << fx->requestCodes().mid(before);
    }
    QVERIFY(!documents.first().isEmpty());
    QCOMPARE(documents.last(), documents.first());
    QCOMPARE(codes.last(), codes.first());
    QCOMPARE(fx->printJournal().size(), printed);
}

void TestReportsDaemon::copies()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    const int frames = framesReceived(*fx);
    QCOMPARE(fx->get(api("doccopy.json?externalid=NOPE")).json(),
             failure(1288, QStringLiteral("Нет запрошенных данных (08h)")));
    QCOMPARE(framesReceived(*fx), frames);
    // An unknown external id gives 1288, as above. Result 6 shows that an "fd" which is present
    // but zero is judged on its own and the daemon does not go on to look up the external id.
    QCOMPARE(fx->get(api("doccopy.json?fd=0&externalid=R1")).json(),
             failure(6, QStringLiteral("Не указан номер документа")));
}

void TestReportsDaemon::copyOfReceipt()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    const QJsonObject receipt = QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument());
    const Reply made =
        fx->post(api("receipt.json?externalid=R1"), QJsonObject{{"document", receipt}});
    QCOMPARE(made.json().value("result").toInt(-1), 0);
    const QJsonObject original = made.json().value("document").toObject();
    // A receipt without a fiscal code would make the comparison with the copy below meaningless.
    // The value goes through QVariant so that it may be a JSON number or a string.
    QVERIFY(original.value("fiscalCode").toVariant().toLongLong() != 0);

    // Counted after the receipt was made, so the QR code searched for below must come from the
    // copy and not from the original print.
    const int printed = int(fx->printJournal().size());
    const Reply copy = fx->get(api("doccopy.json?externalid=R1"));
    QCOMPARE(copy.json().value("result").toInt(-1), 0);
    const QJsonObject document = copy.json().value("document").toObject();
    QCOMPARE(document.value("docNumber").toInt(), original.value("docNumber").toInt());
    QCOMPARE(document.value("fiscalCode").toVariant().toString(),
             original.value("fiscalCode").toVariant().toString());
    const QStringList lines = fx->printJournal().mid(printed);
    QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^qr:"))).isEmpty());
}

void TestReportsDaemon::reports()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    const int prints = printFrames(*fx);
    const Reply x = fx->get(api("xreport.json?raw=1&silent=1"));
    QCOMPARE(x.json().value("result").toInt(-1), 0);
    // With raw=1 the report comes under "data"; the requests without it in this test find theirs
    // under "document".
    QCOMPARE(x.json().value("data").toObject().value("type").toInt(), 201);
    QCOMPARE(printFrames(*fx), prints);

    const int printed = int(fx->printJournal().size());
    const Reply report = fx->get(api("fsreport.json"));
    QCOMPARE(report.json().value("result").toInt(-1), 0);
    QCOMPARE(report.json().value("document").toObject().value("type").toInt(), 202);
    QVERIFY(fx->printJournal().mid(printed).contains(QStringLiteral("cut")));

    const Reply named =
        fx->post(api("xreport.json?silent=1"),
                 QJsonObject{{"document", QJsonObject{{"cashier", QStringLiteral("Петрова")}}}});
    QCOMPARE(named.json().value("result").toInt(-1), 0);
    const QJsonObject data = named.json().value("document").toObject();
    QCOMPARE(data.value("cashier").toString(), QStringLiteral("Петрова"));
    // The body names a cashier without a tax number, and the answer must then hold an empty one.
    // The key is checked first, since a missing key would also read as an empty string.
    QVERIFY(data.contains("cashierInn"));
    QVERIFY(data.value("cashierInn").toString().isEmpty());

    QVERIFY(setStorage(*fx, {{"countersWithoutShift", true}}));
    QCOMPARE(fx->get(api("xreport.json?silent=1")).json().value("result").toInt(), 1288);
    // Switched back because the same register serves the tests that follow.
    QVERIFY(setStorage(*fx, {{"countersWithoutShift", false}}));
}

void TestReportsDaemon::withoutLogIn()
{
    DaemonFixture *fx = archive();
    QVERIFY(fx);
    const int reads = int(framesIn(fx->journal(), 0x40).size());
    for (const QByteArray &route : ROUTES) {
        for (const char *method : {"GET", "POST"}) {
            // A single query carries the parameters of all the routes, so each request would have
            // something to work on if it got past the log-in.
            const Reply r = fx->request(method, api(route + "?fd=1&number=1&externalid=W"), {},
                                        QByteArray(), false);
            // POST gets 401 here as well, although findfsdoc.json answers 404 to a POST from su:
            // the log-in is checked before the method.
            QCOMPARE(r.status, 401);
            QVERIFY(r.hasHeader("WWW-Authenticate"));
            QCOMPARE(r.body, UNAUTHORISED);
        }
        // A wrong password is refused the same way, by the register's log-in check.
        const Reply wrong =
            fx->get(api(route + "?fd=1"), {{"Authorization", httptest::basic("su", "wrong")}});
        QCOMPARE(wrong.status, 401);
    }
    QCOMPARE(framesIn(fx->journal(), 0x40).size(), reads);
    // An export that got through would have left W or W.zip in the folder.
    QCOMPARE(offlineTree(*fx), QStringList());
}

void TestReportsDaemon::notFiscalised()
{
    // Uses its own daemon with default options, because both shared ones run on the fiscalised
    // archive fixture. It is gone when the test ends, so its log is searched for the password here
    // and not in cleanupTestCase.
    DaemonFixture fx;
    QVERIFY2(fx.prepare(), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    const QJsonObject refused = failure(23, QStringLiteral("ККТ не фискализирована"));
    QCOMPARE(fx.get(api("findfsdoc.json?fd=1")).json(), refused);
    QCOMPARE(fx.get(api("doccopy.json?fd=1")).json(), refused);
    QCOMPARE(fx.get(api("regdoc.json")).json(), refused);
    QVERIFY(!fx.daemonLog().contains(fx.suPassword()));
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReportsDaemon)
#include "tst_reportsdaemon.moc"
