// The SMTP client against a scripted server of the test (greetings and replies aiosmtpd does
// not give, the raw DATA bytes) and against aiosmtpd on loopback (dot-stuffing undone).

#include "logs/smtpclient/src/mimemessage.h"
#include "logs/smtpclient/src/mimetext.h"
#include "logs/smtpclient/src/smtpclient.h"
#include "support/smtptestserver.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// A loopback server on its own thread (the client blocks the test's thread): each connection
// goes to serve(). The kinds start it at the end of their constructor and stop it first in
// their destructor, so that it never runs on a half-made or half-gone object.
class ServerThread : public QThread
{
public:
    quint16 port() const { return port_; }

protected:
    void startServing()
    {
        start();
        ready_.acquire();
    }
    void stopServing()
    {
        quit();
        wait();
    }
    virtual void serve(QTcpSocket *socket) = 0;

    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port_ = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server,
                         [this, &server]() { serve(server.nextPendingConnection()); });
        ready_.release();
        exec();
    }

private:
    quint16 port_ = 0;
    QSemaphore ready_;
};

// A scripted SMTP server: it sends the greeting on connect and answers each line by the
// script; an empty answer is silence. Between DATA's 354 and "." it gathers the raw bytes and
// answers the "." by the script too.
class ScriptedServer : public ServerThread
{
public:
    using Script = std::function<QByteArray(const QByteArray &line)>;

    ScriptedServer(const QByteArray &greeting, Script script)
        : greeting_(greeting),
          script_(std::move(script))
    {
        startServing();
    }
    ~ScriptedServer() override { stopServing(); }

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
    void serve(QTcpSocket *socket) override
    {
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
    }

private:
    QByteArray greeting_;
    Script script_;
    mutable QMutex mutex_;
    QList<QByteArray> lines_;
    QByteArray data_;
};

// A server that greets, then answers the first line it reads with a reply that never ends: the
// chunk again and again, as fast as it is read (or one every paceMs), until the client goes.
class FloodServer : public ServerThread
{
public:
    explicit FloodServer(const QByteArray &chunk, int paceMs = 0)
        : chunk_(chunk),
          paceMs_(paceMs)
    {
        startServing();
    }
    ~FloodServer() override { stopServing(); }

protected:
    void serve(QTcpSocket *socket) override
    {
        socket->write("220 ready\r\n");
        if (paceMs_ > 0) {
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket,
                             [this, socket]() { socket->write(chunk_); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, timer]() {
                socket->readAll();
                timer->start(paceMs_);
            });
            return;
        }
        // Keeps a little queued: the client's reading, not this loop, sets the pace.
        const auto flood = [this, socket]() {
            while (socket->state() == QAbstractSocket::ConnectedState
                   && socket->bytesToWrite() < 4 * chunk_.size())
                socket->write(chunk_);
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, flood]() {
            socket->readAll();
            flood();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, flood);
    }

private:
    QByteArray chunk_;
    int paceMs_;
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
    void endlessReply_data();
    void endlessReply();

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

void TestSmtpClient::endlessReply_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("paceMs");
    QTest::newRow("continuation lines without end") << QByteArray("250-more\r\n").repeated(64) << 0;
    QTest::newRow("one line without end") << QByteArray("250 ") + QByteArray(4096, 'a') << 0;
    // A line in time for every turn of the wait, never the last one.
    QTest::newRow("continuation lines trickling") << QByteArray("250-more\r\n") << 200;
}

// A reply that never ends fails the operation within the reply's deadline: the client reads no
// more than a bounded amount of it.
void TestSmtpClient::endlessReply()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, paceMs);
    FloodServer server(chunk, paceMs);
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    client.setResponseTimeout(2000);
    QSignalSpy errors(&client, &SmtpClient::smtpError);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!client.connectToHost());
    // Far above the deadline: only a reply read without end comes near it.
    QVERIFY2(elapsed.elapsed() < 30000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(errorsOf(errors).contains(SmtpClient::ErrReplyTimeout));
    QVERIFY(client.responseText().size() <= SmtpClient::MAX_REPLY_LINE);
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
