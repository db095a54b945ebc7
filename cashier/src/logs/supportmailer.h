#ifndef SUPPORTMAILER_H
#define SUPPORTMAILER_H

#include "utils/abstractworker.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Sends one support mail on a thread of its own: the two bodies as parts, every file zipped
// and attached (the bodies too), over SMTP. The work files lie in a private temporary folder
// of the send, removed when it ends. A worker sends once and is never reused.
class SupportMailer : public AbstractWorker
{
    Q_OBJECT
public:
    SupportMailer();
    ~SupportMailer() override;

    QString from() const { return from_; }
    void setFrom(const QString &from) { from_ = from; }
    QString customerAddress() const { return customerAddress_; }
    void setCustomerAddress(const QString &address) { customerAddress_ = address; }
    QString customerName() const { return customerName_; }
    void setCustomerName(const QString &name) { customerName_ = name; }
    QStringList recipients() const { return recipients_; }
    void setRecipients(const QStringList &recipients) { recipients_ = recipients; }
    QString host() const { return host_; }
    void setHost(const QString &host) { host_ = host; }
    quint16 port() const { return port_; }
    void setPort(quint16 port) { port_ = port; }
    QString user() const { return user_; }
    void setUser(const QString &user) { user_ = user; }
    QString password() const { return password_; }
    void setPassword(const QString &password) { password_ = password; }
    bool ssl() const { return ssl_; }
    void setSsl(bool ssl) { ssl_ = ssl; }
    bool auth() const { return auth_; }
    void setAuth(bool auth) { auth_ = auth; }
    QString subject() const { return subject_; }
    void setSubject(const QString &subject) { subject_ = subject; }
    QString bodyText() const { return bodyText_; }
    void setBodyText(const QString &text) { bodyText_ = text; }
    QString bodyHtml() const { return bodyHtml_; }
    void setBodyHtml(const QString &html) { bodyHtml_ = html; }
    QStringList files() const { return files_; }
    void setFiles(const QStringList &files) { files_ = files; }
    // A file of PEM certificates trusted beside the system's CAs; empty for none.
    QString caFile() const { return caFile_; }
    void setCaFile(const QString &path) { caFile_ = path; }

    // A text for a header line or an SMTP command: CR and LF become blanks, so nothing from
    // outside can add a line.
    static QString headerSafe(const QString &text);

    // A flag the composer sets from its own thread to end the send early: zipping stops and
    // the SMTP dialogue ends at its next turn, with no result signalled.
    void setCancelFlag(std::shared_ptr<std::atomic_bool> flag) { cancel_ = std::move(flag); }

public slots:
    void send();

signals:
    void progressRegion(int from, int to);
    void progressValue(int val);
    void progressMessage(const QString &text);
    void errorMessage(const QString &text);
    void success();

protected:
    bool doStart() override { return true; }
    bool doStop() override { return true; }

private:
    // Zips every file into the folder, one archive each; a file the writer fails on is left
    // out with a warning.
    QStringList zipFiles(const QString &folder);

    QString from_;
    QString customerAddress_;
    QString customerName_;
    QStringList recipients_;
    QString host_;
    quint16 port_ = 0;
    QString user_;
    QString password_;
    bool ssl_ = true;
    bool auth_ = true;
    QString subject_;
    QString bodyText_;
    QString bodyHtml_;
    QStringList files_;
    QString caFile_;
    std::shared_ptr<std::atomic_bool> cancel_ = std::make_shared<std::atomic_bool>(false);
};

#endif // SUPPORTMAILER_H
