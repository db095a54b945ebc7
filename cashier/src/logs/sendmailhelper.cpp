/*
 * Gathers the register status, the cashier and the log files into one mail and sends it on a
 * worker thread. sendMail stops a send still running, fills a new SupportMailer from the settings
 * file and starts its thread; the mailer's signals come back queued to the helper's thread, where
 * the thread is stopped before the result is passed on. thread_ and cancel_ belong to the current
 * send and are replaced together. The size shown to the user is taken from the same file list that
 * is mailed.
 */
#include "sendmailhelper.h"

#include "logs/supportmailer.h"
#include "utils/abstractworkerthread.h"
#include "utils/appdirectories.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

#include <cmath>

namespace {

// The length of one wait in stopThread, after which the thread is looked at again; it is no limit
// on the whole wait.
constexpr int STOP_CHECK_MS = 100;

// The log files of one folder: names holding "log" in any case, files only, unsorted, no zips.
QStringList logFilesOf(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    if (!dir.exists())
        return files;
    // Name filters ignore case unless QDir::CaseSensitive is given, so "Log.txt" matches too.
    const QFileInfoList entries = dir.entryInfoList(
        {QStringLiteral("*log*")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // cleanPath resolves the ".." steps that logFiles puts into the daemon's folder path.
        if (!entry.fileName().endsWith(QLatin1String(".zip")))
            files << QDir::cleanPath(entry.absoluteFilePath());
    }
    return files;
}

// The support account: made with its defaults when missing; owner-only in any case, as it
// holds the password.
void configureMailer(SupportMailer *mailer)
{
    const QString path = SendMailHelper::settingsPath();
    const bool existed = QFileInfo::exists(path);
    if (!existed) {
        // Created empty and owner-only first, so the password is never readable by others.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(SendMailHelper::SETTINGS_GROUP));
    if (!existed) {
        // The keys are written with empty values so that whoever edits the file by hand finds them
        // all there.
        const QStringList empty = {QStringLiteral("host"),     QStringLiteral("user"),
                                   QStringLiteral("password"), QStringLiteral("from"),
                                   QStringLiteral("to"),       QStringLiteral("customer"),
                                   QStringLiteral("caFile")};
        for (const QString &key : empty)
            settings.setValue(key, QString());
        settings.setValue(QStringLiteral("port"), 465);
        settings.setValue(QStringLiteral("ssl"), true);
        settings.setValue(QStringLiteral("auth"), true);
        settings.sync();
        // Set again because the sync may have replaced the file with a new one.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    mailer->setHost(settings.value(QStringLiteral("host")).toString());
    // The default serves only a missing key; text that is no number gives 0.
    mailer->setPort(quint16(settings.value(QStringLiteral("port"), 465).toUInt()));
    mailer->setSsl(settings.value(QStringLiteral("ssl"), true).toBool());
    mailer->setAuth(settings.value(QStringLiteral("auth"), true).toBool());
    mailer->setUser(settings.value(QStringLiteral("user")).toString());
    mailer->setPassword(settings.value(QStringLiteral("password")).toString());
    mailer->setFrom(settings.value(QStringLiteral("from")).toString());
    mailer->setRecipients({settings.value(QStringLiteral("to")).toString()});
    mailer->setCustomerAddress(settings.value(QStringLiteral("customer")).toString());
    mailer->setCaFile(settings.value(QStringLiteral("caFile")).toString());
}

} // namespace

SendMailHelper::SendMailHelper(QObject *parent)
    : QObject(parent)
{}

SendMailHelper::~SendMailHelper()
{
    stopThread();
}

QString SendMailHelper::settingsPath()
{
    return QDir(AppDirectories().cfgPath()).filePath(QLatin1String(SETTINGS_FILE));
}

void SendMailHelper::sendMail(bool attachDb, const QString &comment)
{
    Q_UNUSED(attachDb)
    const CashboxStatus status = CashboxStatusWrapper::status();
    const ModelData model = status.modelData();
    const QString device = model.modelName() + QStringLiteral(": ") + model.serial();

    // Must come before cancel_ is replaced below: stopThread raises the flag of the old send
    // through it.
    if (thread_)
        stopThread();

    // Made without a parent, as Qt cannot move an object that has one to another thread.
    auto *mailer = new SupportMailer();
    configureMailer(mailer);
    // Each send gets a flag of its own, so cancelling one cannot stop the next. It is shared so
    // that it lives as long as either side holds it.
    cancel_ = std::make_shared<std::atomic_bool>(false);
    mailer->setCancelFlag(cancel_);
    mailer->setSubject(QStringLiteral("LEDGERLY 350: ") + device);
    const Cashier cashier = SessionWrapper::cashier();
    mailer->setCustomerName(
        QStringLiteral("Кассир: %1 Логин: %2").arg(cashier.name(), cashier.login()));
    mailer->setBodyText(
        QStringList({QStringLiteral("Serial: %1").arg(model.serial()),
                     QStringLiteral("RegNumber: %1").arg(status.regData().regNumber()),
                     QStringLiteral("VERSION: %1 - OS: %2")
                         .arg(QStringLiteral("1.2.3"), QSysInfo::prettyProductName()),
                     QString(), QString(), comment})
            .join(QLatin1Char('\n')));
    mailer->setBodyHtml(status.toHtml());
    const QStringList files = logFiles();
    if (!files.isEmpty())
        mailer->setFiles(files);

    auto *thread = new AbstractWorkerThread(mailer, this);
    thread_ = thread;
    connect(thread, &QThread::started, mailer, &SupportMailer::send, Qt::QueuedConnection);
    // Queued, so the slots run in the helper's thread. They wait for the worker to finish, and run
    // directly on the worker they would wait for themselves.
    connect(mailer, &SupportMailer::success, this, &SendMailHelper::messageSended,
            Qt::QueuedConnection);
    connect(mailer, &SupportMailer::errorMessage, this, &SendMailHelper::errorMessage,
            Qt::QueuedConnection);
    connect(mailer, &SupportMailer::progressRegion, this, &SendMailHelper::progressRegion,
            Qt::QueuedConnection);
    connect(mailer, &SupportMailer::progressValue, this, &SendMailHelper::progressValue,
            Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
}

// Counts the daemon's logs too; with no files, or only empty ones, the text is empty.
QString SendMailHelper::logsSize()
{
    qint64 size = 0;
    for (const QString &file : logFiles())
        size += QFileInfo(file).size();
    return getRedableSize(size);
}

// Divides by 1024 until the value is at most 1024 or the units run out, then rounds to one
// decimal. 1536 becomes 1.5 and gives "1.5 кб"; exactly 1024 stays in bytes; 2048 Гб stays so, as
// no larger unit follows. Zero gives an empty text.
QString SendMailHelper::getRedableSize(qlonglong size)
{
    if (size == 0)
        return QString();
    double value = double(size);
    QString unit = QStringLiteral(",байт");
    for (const QString &next :
         {QStringLiteral(" кб"), QStringLiteral(" мб"), QStringLiteral(" Гб")}) {
        if (value <= 1024)
            break;
        value /= 1024;
        unit = next;
    }
    value = std::floor(value * 10 + 0.5) / 10;
    return QStringLiteral("%1%2").arg(QString::number(value, 'g', 6), unit);
}

// Deletes the program's own log folder with all it holds and makes it again empty; the daemon's
// logs stay. On false some files may already be gone.
bool SendMailHelper::clearLogs()
{
    QDir logs(AppDirectories().logsPath());
    if (!logs.removeRecursively())
        return false;
    return QDir().mkpath(logs.absolutePath());
}

// The daemon's folder is found relative to the program's: from ".../kelvo/ledgerly/logs" two steps
// up lead to ".../kelvo", then down to "fr/tolvadaemon/logs". A folder that does not exist adds
// nothing.
QStringList SendMailHelper::logFiles()
{
    const QString own = AppDirectories().logsPath();
    return logFilesOf(own)
           + logFilesOf(QDir(own).filePath(QStringLiteral("../../fr/tolvadaemon/logs")));
}

// Blocks the caller until the worker has finished. quit only ends the thread's event loop, which
// cannot happen while send is still running, so the cancel flag is raised first. thread_ is a
// QPointer and turns null if the thread object is deleted, hence the test at each round.
void SendMailHelper::stopThread()
{
    if (!thread_)
        return;
    if (cancel_)
        *cancel_ = true;
    thread_->quit();
    while (thread_ && !thread_->isFinished())
        thread_->wait(STOP_CHECK_MS);
}

// The thread is stopped before the signals go out, so a receiver may start a new send at once. The
// message comes before the result.
void SendMailHelper::errorMessage(const QString &message)
{
    stopThread();
    emit error(message);
    emit sendResult(false);
}

void SendMailHelper::messageSended()
{
    stopThread();
    emit sendResult(true);
}
