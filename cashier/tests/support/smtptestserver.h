/*
 * Runs a local mail server as a child process and reads back what it recorded.
 * TestCertificates::make() comes first when encryption is wanted: its paths go into Options, which
 * start() turns into the script's command line. start() returns true once the child has printed
 * its port, and port() then tells the client where to connect. The journal file is the channel
 * back: records() parses it, and mails() and commands() pick from those records. stop(), which the
 * destructor also calls, ends the child.
 */
#ifndef SMTPTESTSERVER_H
#define SMTPTESTSERVER_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// The local SMTP server of the support mail tests (support/smtpserver.py on aiosmtpd) and the
// throwaway certificates it serves, made with openssl at test time. Header-only, included as
// "support/smtptestserver.h"; the test defines TOLVA_PYTHON3 and SMTP_SERVER_SCRIPT.
namespace ledgerlytest {

// Two CAs and a server certificate for 127.0.0.1 signed by each, in a folder of the test.
struct TestCertificates
{
    QString caFile; // the CA the client trusts
    QString serverCert; // signed by that CA
    QString serverKey;
    QString rogueCert; // signed by another CA
    QString rogueKey;
    // Set by fail() and not cleared by make(), so it has a meaning only after make() returned
    // false.
    QString error;

    // Returns false at the first step that fails, with error set. The path members are filled
    // before any file exists, so they say nothing about success.
    bool make(const QString &folder)
    {
        QDir().mkpath(folder);
        const QDir dir(folder);
        caFile = dir.filePath(QStringLiteral("ca.pem"));
        serverCert = dir.filePath(QStringLiteral("server.pem"));
        serverKey = dir.filePath(QStringLiteral("server.key"));
        rogueCert = dir.filePath(QStringLiteral("rogue.pem"));
        rogueKey = dir.filePath(QStringLiteral("rogue.key"));
        const QString ext = dir.filePath(QStringLiteral("san.ext"));
        QFile extFile(ext);
        if (!extFile.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("no ") + ext);
        // A client that connects to an IP address matches it against subjectAltName; the common
        // name alone is not enough for current TLS clients.
        extFile.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        // Closed here so that the buffered text is on disk before the openssl process reads it.
        extFile.close();
        // Shared by the CA and the server requests. Without -nodes openssl would ask for a
        // passphrase for the new key.
        const QStringList ec = {
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // One command makes a key and a self-signed certificate: "ca" gives ca.key and ca.pem, the
        // latter being caFile.
        auto ca = [&](const QString &name) {
            return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                           + QStringList{QStringLiteral("-keyout"), dir.filePath(name + ".key"),
                                         QStringLiteral("-out"), dir.filePath(name + ".pem"),
                                         QStringLiteral("-days"), QStringLiteral("2"),
                                         QStringLiteral("-subj"), "/CN=Test " + name});
        };
        // Two steps: a new key with a signing request (server.pem.csr for server.pem), then the
        // CA's signature. The SAN is added at the second step, from the extension file.
        auto server = [&](const QString &caName, const QString &cert, const QString &key) {
            const QString csr = cert + QStringLiteral(".csr");
            return openssl(QStringList{QStringLiteral("req")} + ec
                           + QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"),
                                         csr, QStringLiteral("-subj"),
                                         QStringLiteral("/CN=127.0.0.1")})
                   && openssl({QStringLiteral("x509"), QStringLiteral("-req"),
                               QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                               dir.filePath(caName + ".pem"), QStringLiteral("-CAkey"),
                               dir.filePath(caName + ".key"), QStringLiteral("-CAcreateserial"),
                               QStringLiteral("-out"), cert, QStringLiteral("-days"),
                               QStringLiteral("2"), QStringLiteral("-extfile"), ext});
        };
        // Both CAs must exist before the signing reads their files. The rogue certificate has the
        // same subject and SAN as the good one, so only its issuer sets it apart.
        return ca(QStringLiteral("ca")) && ca(QStringLiteral("otherca"))
               && server(QStringLiteral("ca"), serverCert, serverKey)
               && server(QStringLiteral("otherca"), rogueCert, rogueKey);
    }

private:
    bool fail(const QString &text)
    {
        error = text;
        return false;
    }
    // Both output streams are merged, so error holds whatever openssl printed along with its
    // arguments.
    bool openssl(const QStringList &args)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), args);
        // Also false when openssl could not be started or takes longer than 30 seconds.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return fail(
                QStringLiteral("openssl %1: %2")
                    .arg(args.join(QLatin1Char(' ')), QString::fromUtf8(process.readAll())));
        return true;
    }
};

// One run of the server; it ends with the object (its standard input closed).
class SmtpTestServer
{
public:
    struct Options
    {
        QString mode = QStringLiteral("plain"); // "plain", "tls" or "starttls"
        QString cert; // for "tls" and "starttls"; "starttls" without one offers no STARTTLS
        QString key;
        QString user;
        QString password;
        bool refuseRcpt = false;
        QString injectBeforeTls; // a reply line sent in clear right behind STARTTLS's 220
    };

    ~SmtpTestServer() { stop(); }

    // True only with a nonzero port read. After false the child may still be running, until stop()
    // or the destructor.
    bool start(const Options &options, const QString &journal)
    {
        journal_ = journal;
        // A journal left by an earlier run would otherwise show up in records().
        QFile::remove(journal_);
        QStringList args = {QStringLiteral(SMTP_SERVER_SCRIPT),
                            QStringLiteral("--mode"),
                            options.mode,
                            QStringLiteral("--journal"),
                            journal_,
                            QStringLiteral("--user"),
                            options.user,
                            QStringLiteral("--password"),
                            options.password};
        if (!options.cert.isEmpty())
            args << QStringLiteral("--cert") << options.cert << QStringLiteral("--key")
                 << options.key;
        if (options.refuseRcpt)
            args << QStringLiteral("--refuse-rcpt");
        if (!options.injectBeforeTls.isEmpty())
            args << QStringLiteral("--inject-before-tls") << options.injectBeforeTls;
        // The script's errors go to the test's own error output, which leaves standard output to
        // the PORT line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TOLVA_PYTHON3), args);
        if (!process_.waitForStarted(10000))
            return false;
        // Output may arrive in pieces, so it waits for a whole line; the 30 seconds count anew for
        // each wait.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(30000))
                return false;
        }
        const QByteArray line = process_.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return false;
        // "PORT 2525" gives 2525; text that is no number gives 0, which the return reports as
        // failure.
        port_ = quint16(line.mid(5).toUInt());
        return port_ != 0;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        // The end of its input asks the server to finish; it is killed only if it is still there
        // after 10 seconds.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    quint16 port() const { return port_; }

    // The journal's records: {"command": ...} and {"mail": {"from", "rcpt", "data"}}.
    QList<QJsonObject> records() const
    {
        QList<QJsonObject> list;
        QFile file(journal_);
        if (!file.open(QIODevice::ReadOnly))
            return list;
        // The journal is read afresh on each call. The piece after the last newline is empty and
        // skipped; a line that is no JSON object becomes an empty record, which mails() and
        // commands() pass over.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                list << QJsonDocument::fromJson(line).object();
        }
        return list;
    }

    QList<QJsonObject> mails() const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &record : records()) {
            if (record.contains(QStringLiteral("mail")))
                list << record.value(QStringLiteral("mail")).toObject();
        }
        return list;
    }

    // The commands noted, in order ("STARTTLS", "AUTH" or "AUTH+tls").
    QStringList commands() const
    {
        QStringList list;
        for (const QJsonObject &record : records()) {
            if (record.contains(QStringLiteral("command")))
                list << record.value(QStringLiteral("command")).toString()
                            + (record.value(QStringLiteral("tls")).toBool() ? "+tls" : "");
        }
        return list;
    }

    // The message travels as base64 inside the JSON text; this gives its raw bytes.
    static QByteArray dataOf(const QJsonObject &mail)
    {
        return QByteArray::fromBase64(mail.value(QStringLiteral("data")).toString().toLatin1());
    }

private:
    QProcess process_;
    QString journal_;
    quint16 port_ = 0;
};

} // namespace ledgerlytest

#endif // SMTPTESTSERVER_H
