#ifndef SENDMAILHELPER_H
#define SENDMAILHELPER_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

// Mails the program's and the daemon's logs to support with a comment, and tells how large
// they are. The support account is read for every send from "support.conf" in the program's
// configuration folder (group "SUPPORT_MAIL"; made with its defaults and mode 0600 when
// missing, edited by hand). Each send runs a SupportMailer on a worker thread of its own; a
// send still running when the helper goes (its dialog closed) or sends again is cancelled.
class SendMailHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *SETTINGS_FILE = "support.conf";
    static constexpr const char *SETTINGS_GROUP = "SUPPORT_MAIL";

    explicit SendMailHelper(QObject *parent = nullptr);
    ~SendMailHelper() override;

    // The path of the support account's settings file.
    static QString settingsPath();

signals:
    void sendResult(bool ok);
    void progressRegion(int from, int to);
    void progressValue(int val);
    void error(const QString &message);

public slots:
    void sendMail(bool attachDb, const QString &comment);
    QString logsSize();
    QString getRedableSize(qlonglong size);
    bool clearLogs();

private slots:
    void stopThread();
    void errorMessage(const QString &message);
    void messageSended();

private:
    QStringList logFiles();

    QPointer<QThread> thread_;
    // The running send's cancel flag: set when the helper stops its thread before the end.
    std::shared_ptr<std::atomic_bool> cancel_;
};

#endif // SENDMAILHELPER_H
