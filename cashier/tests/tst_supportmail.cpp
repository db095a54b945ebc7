// The support mail end to end: the composer (SendMailHelper) gathers the status and the
// cashier from the real daemon (DaemonFixture), its worker zips the program's and the daemon's
// logs and sends them to aiosmtpd on loopback; then the failures, STARTTLS, the temporary
// folder, the account's file and the log sizes.

#include "handlers/approothandler.h"
#include "handlers/loginhandler.h"
#include "logs/sendmailhelper.h"
#include "logs/supportmailer.h"
#include "support/ledgerlydaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/smtptestserver.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "widgets/logsdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The waits end as soon as their condition holds, so the full minute is spent only when something
// fails.
constexpr int WAIT_MS = 60000;
const QString SUPPORT_USER = QStringLiteral("support-user");
// The servers and the accounts use this text, and accountFileAndLogs() later searches the log
// files for it, so it has to be a string that no log would hold by chance.
const QString SUPPORT_PASSWORD = QStringLiteral("Mail-Secret-7391");

// What one send reported, in order.
struct Outcome
{
    // The lambdas in send() fill these lists, one entry for each signal that arrives.
    QStringList errors;
    QList<bool> results;
    QList<int> values;
    QList<QPair<int, int>> regions;

    // The result alone does not end a send: the last progress value must also equal the upper end
    // of the region. With the region (0, 6) that means a result has come and the newest value is
    // 6. The isEmpty() checks come first because first() and last() must not be called on an empty
    // list.
    bool finished() const
    {
        return !results.isEmpty() && !regions.isEmpty() && !values.isEmpty()
               && values.last() == regions.first().second;
    }
};

// One MIME part of the received message: its header block and its body.
struct Part
{
    QByteArray header;
    QByteArray body;
};

// Cuts the message at the boundary lines and splits each piece at its first blank line. Without a
// closing line `end` is -1, the loop never runs and the result is empty, so a truncated message
// shows up as a wrong number of parts.
QList<Part> partsOf(const QByteArray &data, const QByteArray &boundary)
{
    QList<Part> parts;
    // The line break belongs to the delimiter: it keeps the search from matching the closing line,
    // where "--" follows the boundary.
    const QByteArray delimiter = "--" + boundary + "\r\n";
    const QByteArray closing = "--" + boundary + "--\r\n";
    const int end = data.indexOf(closing);
    int from = data.indexOf(delimiter);
    while (from >= 0 && from < end) {
        const int start = from + delimiter.size();
        int next = data.indexOf(delimiter, start);
        // The last part has no delimiter after it, so it runs up to the closing line, and `next ==
        // end` then stops the loop.
        if (next < 0 || next > end)
            next = end;
        QByteArray piece = data.mid(start, next - start);
        piece.chop(2); // the part's own closing CR LF
        // The header keeps the line break of its last line, so checks for a whole header line
        // ending in CR LF also work on that one. For "A: b\r\n\r\nxy" split is 4, the header is
        // the first 6 bytes and the body starts at 8.
        const int split = piece.indexOf("\r\n\r\n");
        parts << Part{piece.left(split + 2), piece.mid(split + 4)};
        from = next == end ? -1 : next;
    }
    return parts;
}

// Everything goes to LF first, so a CR LF already in the text is not turned into CR CR LF:
// "a\r\nb\nc" becomes "a\r\nb\r\nc".
QByteArray crlf(QByteArray text)
{
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

// The log files of a folder as the composer picks them: names.
QStringList logNames(const QString &folder)
{
    // QDir matches name filters without regard to case, so "X.LOG" is taken too. The list stays
    // unsorted because wholeMail() compares the attachments by position, and sorting here would
    // change the order it expects.
    QStringList names;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList({QStringLiteral("*log*")}, QDir::Files, QDir::Unsorted)) {
        if (!entry.fileName().endsWith(QLatin1String(".zip")))
            names << entry.fileName();
    }
    return names;
}

// Returns the standard output only. A crashed program gives the exit code -1, so it cannot pass
// for a success.
QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one daemon, one account
// file and one program log. accountFileAndLogs() stands last because it searches the logs that the
// earlier sends wrote and deletes the account file they used.
class TestSupportMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeMail();
    void failures_data();
    void failures();
    void startTls_data();
    void startTls();
    void workerDirectly();
    void closingCancels();
    void readableSize_data();
    void readableSize();
    void logSelection();
    void accountFileAndLogs();
    void cleanupTestCase();

private:
    // The support account in "support.conf", under the daemon's data home.
    void writeAccount(const QVariantMap &values);
    // Sends and waits until the last progress step.
    Outcome send(const QString &comment);
    // An empty string means an empty folder. The names are joined so that a failed comparison
    // prints what was left behind, and hidden and system entries count as well.
    QString tmpEntries() const
    {
        return QDir(tmp_)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .join(QLatin1Char('|'));
    }

    std::unique_ptr<DaemonFixture> fx_;
    // Holds the certificates, the servers' record files, the unpacked mail and the temporary
    // folder, and is deleted together with the test object.
    QTemporaryDir root_;
    // Set at the end of initTestCase(); tmpEntries() is meaningful only after that.
    QString tmp_;
    ledgerlytest::TestCertificates certs_;
};

void TestSupportMail::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    QVERIFY(root_.isValid());
    QVERIFY2(certs_.make(root_.filePath(QStringLiteral("certs"))), qPrintable(certs_.error));
    QVERIFY2(ledgerlytest::startRegisteredDaemon(fx_), qPrintable(fx_->error()));
    fx_->inDataLocation([]() { ledgerlytest::openProgramLog(); });

    // su logged in and the status loaded, as the logs dialog finds them.
    LoginHandler login(nullptr);
    // The login waits until the list of cashiers has arrived from the daemon, which here holds a
    // single entry.
    QTRY_COMPARE_WITH_TIMEOUT(login.cashiersModel().size(), 1, WAIT_MS);
    login.login(QStringLiteral("su"), fx_->suPassword());
    QTRY_COMPARE_WITH_TIMEOUT(SessionWrapper::cashier().login(), QStringLiteral("su"), WAIT_MS);
    // Both handlers end with this method, while the session and the status stay in the wrappers.
    // wholeMail() reads the cashier's name, the model and the serial number from there.
    AppRootHandler status(nullptr);
    status.reloadStatus();
    QTRY_COMPARE_WITH_TIMEOUT(CashboxStatusWrapper::status().modelData().serial(), fx_->serial(),
                              WAIT_MS);

    // The daemon already runs with its own temporary folder; from now on the program's is a
    // folder of the test, which every send must leave empty.
    tmp_ = root_.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp_));
    // Qt reads TMPDIR each time it is asked for the temporary path, and the comparison below
    // proves that the new folder is in effect.
    qputenv("TMPDIR", tmp_.toUtf8());
    QCOMPARE(QDir::tempPath(), QDir(tmp_).absolutePath());
}

void TestSupportMail::cleanupTestCase()
{
    fx_.reset();
    LoggerManager::releaseLog();
}

void TestSupportMail::writeAccount(const QVariantMap &values)
{
    // The settings path depends on the data home, so the file has to be opened inside
    // inDataLocation().
    fx_->inDataLocation([&values]() {
        QSettings settings(SendMailHelper::settingsPath(), QSettings::IniFormat);
        settings.beginGroup(QLatin1String(SendMailHelper::SETTINGS_GROUP));
        // Only the given keys are written and none is removed, so a key that a test leaves out
        // keeps its earlier value. failures() gives no "from" or "to", for example, and a test
        // that needs an empty value must write it, as closingCancels() does with "caFile".
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
        settings.sync();
    });
}

// Runs one send through the composer and returns the signals it gave. Success is not checked here,
// so the failure tests can use it too.
Outcome TestSupportMail::send(const QString &comment)
{
    Outcome outcome;
    // The helper is declared after `outcome` and is therefore destroyed first; the lambdas hold a
    // reference to `outcome`.
    SendMailHelper helper(nullptr);
    // The connections are made before sendMail(), so the first progress step is not missed. With
    // the test object as context the lambdas run on the test's thread, while qWaitFor() below
    // processes events.
    connect(&helper, &SendMailHelper::error, this,
            [&outcome](const QString &text) { outcome.errors << text; });
    connect(&helper, &SendMailHelper::sendResult, this,
            [&outcome](bool ok) { outcome.results << ok; });
    connect(&helper, &SendMailHelper::progressValue, this,
            [&outcome](int value) { outcome.values << value; });
    connect(&helper, &SendMailHelper::progressRegion, this,
            [&outcome](int from, int to) { outcome.regions << qMakePair(from, to); });
    fx_->inDataLocation([&helper, &comment]() { helper.sendMail(false, comment); });
    // The callers compare what came; a send that never ended shows there.
    static_cast<void>(QTest::qWaitFor([&outcome]() { return outcome.finished(); }, WAIT_MS));
    return outcome;
}

void TestSupportMail::wholeMail()
{
    ledgerlytest::SmtpTestServer server;
    ledgerlytest::SmtpTestServer::Options options;
    options.mode = QStringLiteral("tls");
    options.cert = certs_.serverCert;
    options.key = certs_.serverKey;
    options.user = SUPPORT_USER;
    options.password = SUPPORT_PASSWORD;
    // The server starts before the account is written, because its port is known only then.
    QVERIFY(server.start(options, root_.filePath(QStringLiteral("whole.jsonl"))));
    writeAccount({{"host", "127.0.0.1"},
                  {"port", server.port()},
                  {"ssl", true},
                  {"auth", true},
                  {"user", SUPPORT_USER},
                  {"password", SUPPORT_PASSWORD},
                  {"from", "ledgerly@kelvo.test"},
                  {"to", "support@kelvo.test"},
                  {"customer", "desk@kelvo.test"},
                  {"caFile", certs_.caFile}});

    const QString ownLogs = fx_->dataHome() + QStringLiteral("/kelvo/ledgerly/logs");
    const QString daemonLogs = fx_->dataHome() + QStringLiteral("/kelvo/fr/tolvadaemon/logs");
    // The order matters: the attachments are expected with the program's logs first and the
    // daemon's after them.
    const QStringList logs = logNames(ownLogs) + logNames(daemonLogs);
    // Without this check an empty folder would let the comparison of the attachments pass with
    // hardly anything compared.
    QVERIFY2(logNames(ownLogs).size() >= 1 && logNames(daemonLogs).size() >= 2,
             qPrintable(logs.join(QLatin1Char('|'))));

    // Cyrillic text with a bare LF shows both the UTF-8 encoding and the change of line ends.
    const Outcome outcome = send(QStringLiteral("строка 1\nстрока 2"));
    QCOMPARE(outcome.errors, QStringList());
    QCOMPARE(outcome.results, QList<bool>{true});
    // The two extra files are body.txt and body.html. Three logs give 5 files, the region (0, 6)
    // and 7 parts in the message.
    const int files = logs.size() + 2;
    QCOMPARE(outcome.regions, (QList<QPair<int, int>>{{0, files + 1}}));
    QCOMPARE(outcome.values.first(), 0);
    QCOMPARE(outcome.values.last(), files + 1);
    QCOMPARE(tmpEntries(), QString());

    QCOMPARE(server.mails().size(), 1);
    const QJsonObject mail = server.mails().first();
    QCOMPARE(mail.value(QStringLiteral("from")).toString(), QStringLiteral("ledgerly@kelvo.test"));
    QCOMPARE(mail.value(QStringLiteral("rcpt")).toArray(),
             QJsonArray{QStringLiteral("support@kelvo.test")});
    const QByteArray data = ledgerlytest::SmtpTestServer::dataOf(mail);
    // Equal counts mean that no LF stands without a CR before it anywhere in the message.
    QCOMPARE(data.count('\n'), data.count("\r\n"));

    const CashboxStatus status = CashboxStatusWrapper::status();
    // startsWith() fixes the order of the first three headers as well as their text. The cashier's
    // name and login come from the session opened in initTestCase().
    QVERIFY(data.startsWith(
        QStringLiteral("x-desk-customer-email: Кассир: СИС. АДМИН Логин: su <desk@kelvo.test>\r\n"
                       "From: <ledgerly@kelvo.test>\r\nTo: <support@kelvo.test>\r\n")
            .toUtf8()));
    QVERIFY(!status.modelData().modelName().isEmpty());
    QVERIFY(data.contains((QStringLiteral("\r\nSubject: LEDGERLY 350: ")
                           + status.modelData().modelName() + QStringLiteral(": ") + fx_->serial()
                           + QStringLiteral("\r\nMIME-Version: 1.0\r\n"))
                              .toUtf8()));
    // The boundary is 32 lower-case hexadecimal digits, so the conversion to Latin-1 loses
    // nothing.
    const QRegularExpression type(
        QStringLiteral("\r\nContent-Type: multipart/related; boundary=([0-9a-f]{32})\r\n"));
    const QByteArray boundary = type.match(QString::fromUtf8(data)).captured(1).toLatin1();
    QVERIFY(!boundary.isEmpty());

    const QList<Part> parts = partsOf(data, boundary);
    // The text and the HTML are parts of their own, and both come again as zipped attachments.
    QCOMPARE(parts.size(), 2 + files);
    QVERIFY(parts.at(0).header.startsWith("Content-Type: text/plain; charset=utf-8\r\n"));
    // Kept with plain LF: the mail part is compared after crlf(), but the zipped copy at the end
    // of the test must match these bytes unchanged.
    const QByteArray text = (QStringLiteral("Serial: %1\nRegNumber: 0000000001034770\n"
                                            "VERSION: 1.2.3 - OS: %2\n\n\nстрока 1\nстрока 2")
                                 .arg(fx_->serial(), QSysInfo::prettyProductName()))
                                .toUtf8();
    QCOMPARE(parts.at(0).body, crlf(text));
    QVERIFY(parts.at(1).header.startsWith("Content-Type: text/html; charset=utf-8\r\n"));
    QCOMPARE(parts.at(1).body, crlf(status.toHtml().toUtf8()));

    // Follows the order of the attachments, which start at part 2 behind the text and the HTML.
    const QStringList names = logs + QStringList{"body.txt", "body.html"};
    const QString check = root_.filePath(QStringLiteral("received"));
    QVERIFY(QDir().mkpath(check));
    for (int i = 0; i < names.size(); ++i) {
        const Part &part = parts.at(2 + i);
        const QString zipName = names.at(i) + QStringLiteral(".zip");
        QVERIFY2(
            part.header.startsWith(
                ("Content-Type: application/octet-stream; name=\"" + zipName + "\"\r\n").toUtf8()),
            part.header.constData());
        QVERIFY(part.header.contains("Content-Transfer-Encoding: base64\r\n"));
        QVERIFY(part.header.contains("Content-disposition: attachment\r\n"));
        // Splitting at LF leaves the CR on each line, so 77 allows 76 Base64 characters and the
        // CR.
        for (const QByteArray &line : part.body.split('\n'))
            QVERIFY(line.size() <= 77);
        const QString path = QDir(check).filePath(zipName);
        QFile zip(path);
        QVERIFY(zip.open(QIODevice::WriteOnly));
        // replace() changes the array it is called on, so it works on a copy of the constant part.
        zip.write(QByteArray::fromBase64(QByteArray(part.body).replace("\r\n", "")));
        // Closing flushes the data; unzip has to find the complete archive on disk.
        zip.close();
        int code = -1;
        run(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}, &code);
        QCOMPARE(code, 0);
        // The listing has one name per line, so equality proves that the archive holds a single
        // entry, stored without a folder path.
        QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path}).trimmed(),
                 names.at(i).toUtf8());
    }
    QCOMPARE(run(QStringLiteral("unzip"),
                 {QStringLiteral("-p"), QDir(check).filePath(QStringLiteral("body.txt.zip"))}),
             text);
    QCOMPARE(run(QStringLiteral("unzip"),
                 {QStringLiteral("-p"), QDir(check).filePath(QStringLiteral("body.html.zip"))}),
             status.toHtml().toUtf8());
}

// An empty serverCert means that no server is started, "rogue" picks the pair from the other CA,
// and other values pick the regular pair. The password is the client's; the server expects
// SUPPORT_PASSWORD in each row.
void TestSupportMail::failures_data()
{
    QTest::addColumn<QString>("serverCert");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("refuseRcpt");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing listening")
        << QString() << SUPPORT_PASSWORD << false << QStringLiteral("Connection Failed");
    QTest::newRow("credentials refused") << QStringLiteral("server") << QStringLiteral("wrong")
                                         << false << QStringLiteral("Authentification Failed");
    QTest::newRow("recipient refused") << QStringLiteral("server") << SUPPORT_PASSWORD << true
                                       << QStringLiteral("Mail sending failed");
    QTest::newRow("certificate of another CA") << QStringLiteral("rogue") << SUPPORT_PASSWORD
                                               << false << QStringLiteral("Connection Failed");
}

void TestSupportMail::failures()
{
    QFETCH(QString, serverCert);
    QFETCH(QString, password);
    QFETCH(bool, refuseRcpt);
    QFETCH(QString, error);

    ledgerlytest::SmtpTestServer server;
    quint16 port = 0;
    // The probe finds a free port and gives it up at the end of this block, so the send meets a
    // port where nobody listens.
    if (serverCert.isEmpty()) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    } else {
        ledgerlytest::SmtpTestServer::Options options;
        options.mode = QStringLiteral("tls");
        options.cert = serverCert == QLatin1String("rogue") ? certs_.rogueCert : certs_.serverCert;
        options.key = serverCert == QLatin1String("rogue") ? certs_.rogueKey : certs_.serverKey;
        options.user = SUPPORT_USER;
        options.password = SUPPORT_PASSWORD;
        options.refuseRcpt = refuseRcpt;
        QVERIFY(server.start(options, root_.filePath(QStringLiteral("failure.jsonl"))));
        port = server.port();
    }
    writeAccount({{"host", "127.0.0.1"},
                  {"port", port},
                  {"ssl", true},
                  {"auth", true},
                  {"user", SUPPORT_USER},
                  {"password", password},
                  {"caFile", certs_.caFile}});
    const Outcome outcome = send(QStringLiteral("comment"));
    // A failure gives exactly one error text and one false result, and send() still sees the last
    // progress step.
    QCOMPARE(outcome.errors, QStringList{error});
    QCOMPARE(outcome.results, QList<bool>{false});
    QCOMPARE(tmpEntries(), QString());
    // There is no record to look at when no server was started.
    if (!serverCert.isEmpty())
        QCOMPARE(server.mails().size(), 0);
}

// The commands column is the exact list the server must have noted. In the row without STARTTLS
// the list ends before any AUTH, which shows that the credentials are not sent over the clear
// connection.
void TestSupportMail::startTls_data()
{
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("offersTls");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("injected");
    QTest::newRow("auth after STARTTLS") << true << QStringLiteral("starttls") << true << true
                                         << QStringList{"STARTTLS", "AUTH+tls"} << QString();
    QTest::newRow("no STARTTLS offered") << true << QStringLiteral("starttls") << false << false
                                         << QStringList{"STARTTLS"} << QString();
    QTest::newRow("no auth") << false << QStringLiteral("plain") << false << true << QStringList()
                             << QString();
    // A reply sent in clear behind the 220 is not read as the server's answer inside TLS.
    QTest::newRow("clear text before TLS dropped")
        << true << QStringLiteral("starttls") << true << true << QStringList{"STARTTLS", "AUTH+tls"}
        << QStringLiteral("535 5.7.8 injected");
}

void TestSupportMail::startTls()
{
    QFETCH(bool, auth);
    QFETCH(QString, mode);
    QFETCH(bool, offersTls);
    QFETCH(bool, delivered);
    QFETCH(QStringList, commands);
    QFETCH(QString, injected);

    ledgerlytest::SmtpTestServer server;
    ledgerlytest::SmtpTestServer::Options options;
    options.mode = mode;
    options.injectBeforeTls = injected;
    // Without a certificate the server cannot offer STARTTLS, though its mode still says so.
    if (offersTls) {
        options.cert = certs_.serverCert;
        options.key = certs_.serverKey;
    }
    options.user = SUPPORT_USER;
    options.password = SUPPORT_PASSWORD;
    QVERIFY(server.start(options, root_.filePath(QStringLiteral("starttls.jsonl"))));
    // With "ssl" off the connection starts in clear text, and the rows expect STARTTLS only where
    // "auth" is on.
    writeAccount({{"host", "127.0.0.1"},
                  {"port", server.port()},
                  {"ssl", false},
                  {"auth", auth},
                  {"user", SUPPORT_USER},
                  {"password", SUPPORT_PASSWORD},
                  {"caFile", certs_.caFile}});
    const Outcome outcome = send(QStringLiteral("comment"));
    QCOMPARE(outcome.results, QList<bool>{delivered});
    QCOMPARE(outcome.errors,
             delivered ? QStringList() : QStringList{QStringLiteral("Connection Failed")});
    QCOMPARE(server.mails().size(), delivered ? 1 : 0);
    QCOMPARE(server.commands(), commands);
    QCOMPARE(tmpEntries(), QString());
}

// Closing the logs dialog while its send waits on a silent server ends the send at once: the
// dialog goes without waiting out the server's 30 s, and no reply time-out is logged.
void TestSupportMail::closingCancels()
{
    // Nothing ever answers on this socket: the connection is made, but no greeting follows, so the
    // send stays waiting for its first reply.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    writeAccount({{"host", "127.0.0.1"},
                  {"port", silent.serverPort()},
                  {"ssl", false},
                  {"auth", false},
                  {"caFile", QString()}});
    QString logPath;
    fx_->inDataLocation([&logPath]() { logPath = ledgerlytest::programLogPath(); });
    // Earlier tests wrote to the same log, so only the text added after this point is searched.
    const int logStart = ledgerlytest::readAll(logPath).size();

    // Created on the heap because it has to be destroyed in the middle of the test, while the send
    // is open.
    auto *dialog = new LogsDialog(nullptr);
    dialog->show();
    auto *button = dialog->findChild<QToolButton *>(QStringLiteral("toolButton"));
    QVERIFY(button);
    // The click starts the send, which looks up its account in the daemon's data home.
    fx_->inDataLocation([button]() { QTest::mouseClick(button, Qt::LeftButton); });
    // The dialog may close only after the connection stands; closing it earlier would not test a
    // send that is under way.
    QVERIFY2(silent.waitForNewConnection(WAIT_MS), "the send never connected");
    dialog->close();
    delete dialog;

    // The line can reach the log after the dialog is gone, so it is waited for. The time-out line
    // is looked for only after that, when the send has ended.
    QVERIFY(QTest::qWaitFor(
        [&]() {
            return ledgerlytest::readAll(logPath).mid(logStart).contains(
                QStringLiteral("SupportMailer: send cancelled"));
        },
        WAIT_MS));
    QVERIFY(
        !ledgerlytest::readAll(logPath).mid(logStart).contains(QStringLiteral("no reply within")));
    QCOMPARE(tmpEntries(), QString());
}

void TestSupportMail::workerDirectly()
{
    // On the test's thread: header texts from outside cannot add lines or commands, and a file
    // the archive writer fails on is left out while the progress steps stay.
    ledgerlytest::SmtpTestServer server;
    QVERIFY(server.start({}, root_.filePath(QStringLiteral("direct.jsonl"))));
    const QString log = root_.filePath(QStringLiteral("direct.log"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("log line\n");
    file.close();

    // No worker thread takes part: send() returns when the mail is done, and the lambdas are
    // called directly, so the checks need no waiting.
    SupportMailer mailer;
    mailer.setHost(QStringLiteral("127.0.0.1"));
    mailer.setPort(server.port());
    mailer.setSsl(false);
    mailer.setAuth(false);
    mailer.setFrom(QStringLiteral("from@test"));
    mailer.setRecipients({QStringLiteral("to@test")});
    mailer.setCustomerAddress(QStringLiteral("desk@test"));
    mailer.setCustomerName(QStringLiteral("Имя\nX-Injected: 1"));
    mailer.setSubject(QStringLiteral("subject\r\nBcc: evil@test"));
    mailer.setBodyText(QStringLiteral("text"));
    // The unreadable file comes first, to show that the files after it are still sent.
    mailer.setFiles({root_.filePath(QStringLiteral("missing/none.log")), log});
    QStringList errors;
    QList<int> values;
    QList<QPair<int, int>> regions;
    int successes = 0;
    connect(&mailer, &SupportMailer::errorMessage, this,
            [&errors](const QString &text) { errors << text; });
    connect(&mailer, &SupportMailer::success, this, [&successes]() { ++successes; });
    connect(&mailer, &SupportMailer::progressValue, this, [&values](int v) { values << v; });
    connect(&mailer, &SupportMailer::progressRegion, this,
            [&regions](int from, int to) { regions << qMakePair(from, to); });
    mailer.send();

    QCOMPARE(errors, QStringList());
    QCOMPARE(successes, 1);
    // Two given files and body.txt make 3, plus one last step gives 4. The missing file still
    // takes its step, so the values have no gap.
    QCOMPARE(regions, (QList<QPair<int, int>>{{0, 4}}));
    QCOMPARE(values, (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(tmpEntries(), QString());
    QCOMPARE(server.mails().size(), 1);
    const QJsonObject mail = server.mails().first();
    QCOMPARE(mail.value(QStringLiteral("rcpt")).toArray().size(), 1);
    const QByteArray data = ledgerlytest::SmtpTestServer::dataOf(mail);
    // Each CR and each LF becomes one space: the LF in the name leaves one space, the CR LF in the
    // subject leaves two.
    QVERIFY(data.startsWith(
        QStringLiteral("x-desk-customer-email: Имя X-Injected: 1 <desk@test>\r\n").toUtf8()));
    QVERIFY(data.contains("\r\nSubject: subject  Bcc: evil@test\r\n"));
    QVERIFY(!data.contains("\r\nBcc:"));
    QVERIFY(!data.contains("\r\nX-Injected"));
    QVERIFY(!data.contains("none.log.zip"));
    QVERIFY(data.contains("name=\"direct.log.zip\""));
    QVERIFY(data.contains("name=\"body.txt.zip\""));
    // Addresses go into SMTP commands the same way: one line each.
    QCOMPARE(SupportMailer::headerSafe(QStringLiteral("a@test>\r\nRCPT TO: <b@test")),
             QStringLiteral("a@test>  RCPT TO: <b@test"));
}

// The rows sit on the unit limits. A size moves to the next unit only above 1024 of the current
// one, so 1048576 is still "1024 кб" and one byte more is "1 мб".
void TestSupportMail::readableSize_data()
{
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<QString>("text");
    // Zero gives an empty text, which logSelection() expects again after clearing the logs.
    QTest::newRow("0") << 0LL << QString();
    QTest::newRow("1") << 1LL << QStringLiteral("1,байт");
    QTest::newRow("1024") << 1024LL << QStringLiteral("1024,байт");
    QTest::newRow("1536") << 1536LL << QStringLiteral("1.5 кб");
    QTest::newRow("1048576") << 1048576LL << QStringLiteral("1024 кб");
    QTest::newRow("1048577") << 1048577LL << QStringLiteral("1 мб");
    // 1342177280 / 1073741824 is 1.25, which is rounded up to one decimal.
    QTest::newRow("1.25 GB") << 1342177280LL << QStringLiteral("1.3 Гб");
    QTest::newRow("12 MB") << 12LL * 1024 * 1024 << QStringLiteral("12 мб");
}

void TestSupportMail::readableSize()
{
    QFETCH(qlonglong, size);
    QFETCH(QString, text);
    SendMailHelper helper(nullptr);
    QCOMPARE(helper.getRedableSize(size), text);
}

void TestSupportMail::logSelection()
{
    // A data home of its own, without the daemon's log folder.
    QTemporaryDir home(root_.filePath(QStringLiteral("home-XXXXXX")));
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The path follows XDG_DATA_HOME, so it is asked for after the variable has been changed. The
    // folder must exist by then, since write() creates files only.
    const QString logs = AppDirectories().logsPath();
    auto write = [&logs](const QString &name, int size) {
        QFile file(QDir(logs).filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
    };
    // Only a.log counts here. The archive, the text file and the folder named like a log are left
    // out, and the two files are large enough to change the result if they were added.
    QVERIFY(write(QStringLiteral("a.log"), 1536));
    QVERIFY(write(QStringLiteral("b.log.zip"), 40000));
    QVERIFY(write(QStringLiteral("notes.txt"), 70000));
    QVERIFY(QDir(logs).mkpath(QStringLiteral("old.log")));
    SendMailHelper helper(nullptr);
    QCOMPARE(helper.logsSize(), QStringLiteral("1.5 кб"));
    // Upper case and a "log" in the middle of the name count too: 1536 + 512 = 2048 bytes, which
    // is "2 кб".
    QVERIFY(write(QStringLiteral("C.LOG.access"), 512));
    QCOMPARE(helper.logsSize(), QStringLiteral("2 кб"));

    bool cleared = false;
    // Called by name through the meta-object, so clearLogs must stay a slot or an invokable method
    // that returns bool.
    QVERIFY(QMetaObject::invokeMethod(&helper, "clearLogs", Q_RETURN_ARG(bool, cleared)));
    QVERIFY(cleared);
    // Clearing takes away everything written above, also the files that the size leaves out, but
    // keeps the folder itself.
    QVERIFY(QDir(logs).exists());
    QVERIFY(QDir(logs).isEmpty());
    QCOMPARE(helper.logsSize(), QString());
    // The variable holds for the whole process, so the tests that follow need the old value back.
    qputenv("XDG_DATA_HOME", saved);
}

void TestSupportMail::accountFileAndLogs()
{
    // The account's file: owner-only. Made with its defaults when missing.
    const QString path = fx_->inDataLocation([]() { return SendMailHelper::settingsPath(); });
    QCOMPARE(QFileInfo(path).absolutePath(),
             fx_->dataHome() + QStringLiteral("/kelvo/ledgerly/cfg"));
    // Qt reports the owner's rights twice when the file belongs to the current user, as Owner and
    // as User. No right for the group or for others may appear.
    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QVERIFY(QFile::remove(path));
    // The new file has an empty host, so the send has nowhere to connect, yet it must end in the
    // normal way and leave the defaults on disk.
    const Outcome outcome = send(QStringLiteral("no account"));
    QCOMPARE(outcome.errors, QStringList{QStringLiteral("Connection Failed")});
    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QSettings made(path, QSettings::IniFormat);
    made.beginGroup(QStringLiteral("SUPPORT_MAIL"));
    QCOMPARE(made.value(QStringLiteral("port")).toInt(), 465);
    QCOMPARE(made.value(QStringLiteral("ssl")).toBool(), true);
    QCOMPARE(made.value(QStringLiteral("auth")).toBool(), true);
    QCOMPARE(made.value(QStringLiteral("password")).toString(), QString());
    QCOMPARE(made.value(QStringLiteral("host")).toString(), QString());
    QCOMPARE(tmpEntries(), QString());

    // No log line of the program holds a secret: the support password (nor its Base64 form of
    // AUTH LOGIN), su's password, su's PIN as a value.
    const QString ownLogs = fx_->dataHome() + QStringLiteral("/kelvo/ledgerly/logs");
    // The PIN is searched together with its JSON key, with and without a space after the colon,
    // because a bare number could also turn up in a log as part of something else.
    const QByteArray pin = QByteArray::number(fx_->suPin());
    for (const QByteArray &secret :
         {SUPPORT_PASSWORD.toUtf8(), SUPPORT_PASSWORD.toUtf8().toBase64(),
          fx_->suPassword().toUtf8(), QByteArray("\"pin\": ") + pin, QByteArray("\"pin\":") + pin})
        QCOMPARE(ledgerlytest::filesHolding(ownLogs, secret).join(QLatin1Char('|')), QString());
    // An empty folder would pass the search above without proving anything.
    QVERIFY(!logNames(ownLogs).isEmpty());
}

// The class is declared in this source file, so the moc output has to be included here for its
// signals and slots code to be built.
QTEST_MAIN(TestSupportMail)
#include "tst_supportmail.moc"
