// The SMTP client against a scripted server of the test (greetings and replies aiosmtpd does
// not give, the raw DATA bytes) and against aiosmtpd on loopback (dot-stuffing undone).

#include "logs/smtpclient/src/mimemessage.h"
#include "logs/smtpclient/src/mimetext.h"
#include "logs/smtpclient/src/smtpclient.h"
#include "support/smtptestserver.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

// A scripted SMTP server on its own thread (the client blocks the test's thread): it sends
// the greeting on connect and answers each line by the script; an empty answer is silence.
// Between DATA's 354 and "." it gathers the raw bytes and answers the "." by the script too.
class ScriptedServer : public QThread
{
public:
    using Script = std::function<QByteArray(const QByteArray &line)>;

    ScriptedServer(const QByteArray &greeting, Script script)
        : greeting_(greeting),
          script_(std::move(script))
    {
        start();
        ready_.acquire();
    }
    ~ScriptedServer() override
    {
        quit();
        wait();
    }

    quint16 port() const { return port_; }
    QList<QByteArray> lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    QByteArray data() const
    {
        QMutexLocker lock(&mutex_);
        return data_;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port_ = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server]() {
            QTcpSocket *socket = server.nextPendingConnection();
            socket->write(greeting_);
            auto inData = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, inData]() {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine();
                    if (*inData && line != ".\r\n") {
                        QMutexLocker lock(&mutex_);
                        data_ += line;
                        continue;
                    }
                    *inData = false;
                    {
                        QMutexLocker lock(&mutex_);
                        lines_ << line;
                    }
                    const QByteArray answer = script_(line);
                    if (answer.startsWith("354"))
                        *inData = true;
                    socket->write(answer);
                }
            });
        });
        ready_.release();
        exec();
    }

private:
    QByteArray greeting_;
    Script script_;
    quint16 port_ = 0;
    QSemaphore ready_;
    mutable QMutex mutex_;
    QList<QByteArray> lines_;
    QByteArray data_;
};

// The answers of a willing server, with one line of the script replaced.
ScriptedServer::Script willing(const QByteArray &startsWith = QByteArray(),
                               const QByteArray &answer = QByteArray())
{
    return [startsWith, answer](const QByteArray &line) -> QByteArray {
        if (!startsWith.isEmpty() && line.startsWith(startsWith))
            return answer;
        if (line.startsWith("EHLO"))
            return "250-mail.test\r\n250 AUTH LOGIN PLAIN\r\n";
        if (line.startsWith("AUTH LOGIN") || line == "dXNlcg==\r\n")
            return "334 ok\r\n";
        if (line.startsWith("AUTH PLAIN"))
            return "235 ok\r\n";
        if (line.startsWith("DATA"))
            return "354 go\r\n";
        if (line.startsWith("QUIT"))
            return "221 bye\r\n";
        return "250 ok\r\n";
    };
}

QList<int> errorsOf(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &args : spy)
        list << args.first().toInt();
    return list;
}

} // namespace

class TestSmtpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void greetingAndEhlo();
    void refusedGreeting();
    void passwordRefused();
    void authPlain();
    void recipientRefused();
    void silentAfterData_data();
    void silentAfterData();
    void dotStuffing();
    void dotStuffingThroughAiosmtpd();

private:
    QTemporaryDir dir_;
};

void TestSmtpClient::initTestCase()
{
    qRegisterMetaType<SmtpClient::SmtpError>();
    QVERIFY(dir_.isValid());
}

void TestSmtpClient::greetingAndEhlo()
{
    ScriptedServer server("220 mail.test ready\r\n", willing());
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    QSignalSpy errors(&client, &SmtpClient::smtpError);
    QVERIFY(client.connectToHost());
    QCOMPARE(client.responseText(), QStringLiteral("250 AUTH LOGIN PLAIN\r\n"));
    QCOMPARE(client.responseCode(), 250);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(server.lines(), QList<QByteArray>{"EHLO localhost\r\n"});
}

void TestSmtpClient::refusedGreeting()
{
    ScriptedServer server("421 busy\r\n", willing());
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    QSignalSpy errors(&client, &SmtpClient::smtpError);
    QVERIFY(!client.connectToHost());
    QCOMPARE(errorsOf(errors),
             (QList<int>{SmtpClient::ErrServerReply, SmtpClient::ErrServerReply}));
    QVERIFY(server.lines().isEmpty());
}

void TestSmtpClient::passwordRefused()
{
    ScriptedServer server("220 ready\r\n", willing("cGFzcw==", "535 no\r\n"));
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    QVERIFY(client.connectToHost());
    QSignalSpy errors(&client, &SmtpClient::smtpError);
    QVERIFY(!client.authenticate(QStringLiteral("user"), QStringLiteral("pass"),
                                 SmtpClient::AuthLogin));
    QCOMPARE(errorsOf(errors),
             (QList<int>{SmtpClient::ErrClientReply, SmtpClient::ErrAuthRefused}));
    QCOMPARE(server.lines().mid(1),
             (QList<QByteArray>{"AUTH LOGIN\r\n", "dXNlcg==\r\n", "cGFzcw==\r\n"}));
}

void TestSmtpClient::authPlain()
{
    ScriptedServer server("220 ready\r\n", willing());
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    client.setUser(QStringLiteral("user"));
    client.setPassword(QStringLiteral("pass"));
    QVERIFY(client.connectToHost());
    QVERIFY(client.authenticate());
    QCOMPARE(server.lines().last(),
             "AUTH PLAIN " + QByteArray("\0user\0pass", 10).toBase64() + "\r\n");
    // A method outside the two sends nothing.
    QVERIFY(
        client.authenticate(QStringLiteral("u"), QStringLiteral("p"), SmtpClient::AuthMethod(9)));
    QCOMPARE(server.lines().size(), 2);
}

void TestSmtpClient::recipientRefused()
{
    ScriptedServer server("220 ready\r\n", willing("RCPT TO: <b@test>", "550 unknown\r\n"));
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    EmailAddress from(QStringLiteral("from@test"), QString());
    EmailAddress a(QStringLiteral("a@test"), QString());
    EmailAddress b(QStringLiteral("b@test"), QString());
    EmailAddress c(QStringLiteral("c@test"), QString());
    MimeMessage message(true);
    message.setSender(&from);
    message.addTo(&a);
    message.addCc(&b);
    message.addBcc(&c);
    QVERIFY(client.connectToHost());
    QVERIFY(!client.deliver(message));
    QCOMPARE(server.lines().mid(1),
             (QList<QByteArray>{"MAIL FROM: <from@test>\r\n", "RCPT TO: <a@test>\r\n",
                                "RCPT TO: <b@test>\r\n"}));
}

void TestSmtpClient::silentAfterData_data()
{
    QTest::addColumn<QByteArray>("silentAt");
    QTest::newRow("no answer to DATA") << QByteArray("DATA");
    QTest::newRow("no answer to the end of data") << QByteArray(".\r\n");
}

void TestSmtpClient::silentAfterData()
{
    QFETCH(QByteArray, silentAt);
    // The scripted answer to that line is empty: silence.
    ScriptedServer silent("220 ready\r\n", willing(silentAt, QByteArray()));
    SmtpClient client(QStringLiteral("127.0.0.1"), silent.port(), SmtpClient::PlainTcp);
    client.setResponseTimeout(1000);
    EmailAddress from(QStringLiteral("from@test"), QString());
    MimeMessage message(true);
    message.setSender(&from);
    message.addTo(&from);
    QVERIFY(client.connectToHost());
    QSignalSpy errors(&client, &SmtpClient::smtpError);
    QVERIFY(!client.deliver(message));
    QCOMPARE(errorsOf(errors), QList<int>{SmtpClient::ErrReplyTimeout});
    QVERIFY(silent.lines().last().startsWith(silentAt));
}

void TestSmtpClient::dotStuffing()
{
    ScriptedServer server("220 ready\r\n", willing());
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    EmailAddress from(QStringLiteral("from@test"), QString());
    MimeMessage message(true);
    message.setSender(&from);
    message.addTo(&from);
    MimeText text(QStringLiteral("first\n.\n.second\nlast"));
    message.addPart(&text);
    QVERIFY(client.connectToHost());
    QVERIFY(client.deliver(message));
    const QByteArray data = server.data();
    QVERIFY(data.contains("\r\nfirst\r\n..\r\n..second\r\nlast\r\n"));
    QVERIFY(!data.contains("\r\n.\r\n"));
    // No bare LF anywhere.
    QCOMPARE(data.count('\n'), data.count("\r\n"));
    QCOMPARE(server.lines().last(), QByteArray(".\r\n"));

    QCOMPARE(SmtpClient::dataText(QStringLiteral(".a\nb\r\n.c")),
             QStringLiteral("..a\r\nb\r\n..c"));
}

void TestSmtpClient::dotStuffingThroughAiosmtpd()
{
    ledgerlytest::SmtpTestServer server;
    QVERIFY(server.start({}, dir_.filePath(QStringLiteral("journal.jsonl"))));
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    EmailAddress from(QStringLiteral("from@test"), QString());
    EmailAddress to(QStringLiteral("to@test"), QString());
    MimeMessage message(true);
    message.setSender(&from);
    message.addTo(&to);
    MimeText text(QStringLiteral("first\n.\nlast"));
    message.addPart(&text);
    QVERIFY(client.connectToHost());
    QVERIFY(client.deliver(message));
    client.quit();
    QTRY_COMPARE_WITH_TIMEOUT(server.mails().size(), 1, 10000);
    const QJsonObject mail = server.mails().first();
    QCOMPARE(mail.value(QStringLiteral("from")).toString(), QStringLiteral("from@test"));
    const QByteArray data = ledgerlytest::SmtpTestServer::dataOf(mail);
    const QByteArray sent = SmtpClient::dataText(message.mimeText()).toUtf8();
    // aiosmtpd takes off one dot again: the message whole, its "." line as it was.
    QCOMPARE(data, QString(message.mimeText())
                           .replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
                           .replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"))
                           .toUtf8()
                       + "\r\n");
    QVERIFY(data.contains("\r\nfirst\r\n.\r\nlast\r\n"));
    QVERIFY(sent.contains("\r\n..\r\n"));
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
