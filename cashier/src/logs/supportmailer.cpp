/*
 * Assembles a support mail and sends it in one blocking run of send(). The bodies become message
 * parts and also work files, which join the caller's files in files_; zipFiles then packs each
 * into its own archive for attachment. Only after that does the SMTP dialogue start, ending in
 * success or an error message. The shared cancel flag is checked between these stages and inside
 * the client's waits, and a cancelled send reports no error.
 */
#include "supportmailer.h"

#include "logs/smtpclient/src/emailaddress.h"
#include "logs/smtpclient/src/mimeattachment.h"
#include "logs/smtpclient/src/mimehtml.h"
#include "logs/smtpclient/src/mimemessage.h"
#include "logs/smtpclient/src/mimetext.h"
#include "logs/smtpclient/src/smtpclient.h"
#include "utils/zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Replaces the client's default of 10000 ms per reply.
constexpr int RESPONSE_TIMEOUT_MS = 30000;

// Writes the text as UTF-8; false when the file could not be opened for writing.
bool writeBody(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

} // namespace

SupportMailer::SupportMailer() = default;

SupportMailer::~SupportMailer() = default;

QString SupportMailer::headerSafe(const QString &text)
{
    // Each character is replaced singly, so a CR LF pair becomes two blanks and the length stays
    // the same.
    QString safe = text;
    safe.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return safe;
}

void SupportMailer::send()
{
    // Everything of this send lives until its end: the addresses, the parts, the files.
    std::vector<std::unique_ptr<QObject>> owned;
    // Takes ownership and returns the pointer with its own type, so an object can be created, kept
    // and passed on in one expression.
    auto keep = [&owned](auto *object) {
        owned.emplace_back(object);
        return object;
    };

    EmailAddress sender(headerSafe(from_), QString());

    // TLS from the first byte when asked; without it, authentication still waits for
    // STARTTLS, so the password never crosses in clear.
    const SmtpClient::ConnectionType type = ssl_    ? SmtpClient::ImplicitSsl
                                            : auth_ ? SmtpClient::StartTls
                                                    : SmtpClient::PlainTcp;
    SmtpClient smtp(host_, port_, type);
    smtp.setResponseTimeout(RESPONSE_TIMEOUT_MS);
    // The client holds a bare pointer; the shared pointer in cancel_ keeps the flag alive while
    // the client exists.
    smtp.setCancelFlag(cancel_.get());
    if (!caFile_.isEmpty()) {
        // A plain TCP socket gives null here, so the CA file has no effect without TLS.
        if (auto *tls = qobject_cast<QSslSocket *>(smtp.socket())) {
            const QList<QSslCertificate> cas = QSslCertificate::fromPath(caFile_);
            if (cas.isEmpty())
                qWarning().noquote() << "SupportMailer: no certificate read from" << caFile_;
            // Must happen before connectToHost, since the handshake uses the configuration set by
            // then. Extending the existing configuration keeps the system's CAs.
            QSslConfiguration config = tls->sslConfiguration();
            config.addCaCertificates(cas);
            tls->setSslConfiguration(config);
        }
    }

    MimeMessage message(true);
    message.setSender(&sender);
    EmailAddress customer(headerSafe(customerAddress_), headerSafe(customerName_));
    message.setDeskCustomer(&customer);
    message.setSubject(headerSafe(subject_));
    for (const QString &recipient : qAsConst(recipients_))
        message.addRecipient(keep(new EmailAddress(headerSafe(recipient), QString())),
                             MimeMessage::To);

    // A private folder for the work files: nobody else can plant a link there or read them.
    QTemporaryDir workDir(QDir::tempPath() + QStringLiteral("/ledgerly-mail-XXXXXX"));
    if (!workDir.isValid())
        qWarning().noquote() << "SupportMailer: no temporary folder:" << workDir.errorString();

    if (!bodyText_.isEmpty()) {
        // The part is added even when the work file cannot be written; then just the zipped copy
        // is absent.
        message.addPart(keep(new MimeText(bodyText_)));
        const QString path = workDir.filePath(QStringLiteral("body.txt"));
        if (workDir.isValid() && writeBody(path, bodyText_))
            files_.append(path);
    }
    if (!bodyHtml_.isEmpty()) {
        message.addPart(keep(new MimeHtml(bodyHtml_)));
        const QString path = workDir.filePath(QStringLiteral("body.html"));
        if (workDir.isValid() && writeBody(path, bodyHtml_))
            files_.append(path);
    }

    // Comes after both bodies, because zipFiles walks files_ and they have only now been appended.
    // An invalid folder is passed on as an empty string.
    const QStringList zips = zipFiles(workDir.isValid() ? workDir.path() : QString());
    for (const QString &zip : zips)
        message.addPart(keep(new MimeAttachment(new QFile(zip))));

    // Zipping may have taken a while, so the flag is read once more before a connection is opened.
    if (*cancel_ || !smtp.connectToHost()) {
        if (!*cancel_)
            emit errorMessage(tr("Connection Failed"));
    } else if (auth_ && !smtp.authenticate(user_, password_, SmtpClient::AuthLogin)) {
        if (!*cancel_)
            emit errorMessage(tr("Authentification Failed"));
    } else if (smtp.deliver(message)) {
        emit success();
    } else if (!*cancel_) {
        emit errorMessage(tr("Mail sending failed"));
    }
    // Leaves without QUIT and without the final progress step.
    if (*cancel_) {
        qWarning().noquote() << "SupportMailer: send cancelled";
        return;
    }
    smtp.quit();
    // Reaches the upper end of the region set in zipFiles.
    emit progressValue(files_.size() + 1);
    // Declared after the parts and addresses, the message goes before them.
}

QStringList SupportMailer::zipFiles(const QString &folder)
{
    emit progressMessage(tr("Prepare attachement"));
    // The extra step stands for the sending. Two files and both bodies make four entries: the
    // region is 0 to 5, zipping counts to 4 and send() reports 5.
    emit progressRegion(0, files_.size() + 1);
    emit progressValue(0);

    QStringList result;
    int done = 0;
    for (const QString &file : qAsConst(files_)) {
        // The partial list does no harm: send() reads the same flag before connecting.
        if (*cancel_)
            break;
        // The original extension stays in the name: "body.txt" becomes "body.txt.zip".
        const QString zipPath = QStringLiteral("%1/%2.zip").arg(folder, QFileInfo(file).fileName());
        bool written = false;
        // With no folder nothing is packed and the list stays empty, so the mail goes out without
        // attachments.
        if (!folder.isEmpty()) {
            Zip zip;
            // The steps stop at the first failure, and an archive is listed only when closing it
            // has succeeded too.
            written = zip.createArchive(zipPath, true) == Zip::Ok
                      && zip.addFile(file, Zip::Deflate9) == Zip::Ok
                      && zip.closeArchive() == Zip::Ok;
            if (!written)
                qWarning().noquote() << "SupportMailer: not attached, no archive of" << file << ":"
                                     << zip.errorText();
        }
        if (written)
            result.append(zipPath);
        // Counts files that were left out as well, so the progress does not stall on a failure.
        emit progressValue(++done);
    }
    return result;
}
