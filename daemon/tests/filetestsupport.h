#ifndef FILETESTSUPPORT_H
#define FILETESTSUPPORT_H

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Helpers of the tests that check files the daemon writes: their bytes, and ZIP archives read
// back with the system's unzip.
namespace filetest {

// The safety limit of an unzip run; never a measure of speed.
constexpr int UNZIP_WAIT_MS = 20000;

// The whole file; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What unzip writes to its standard output for the arguments; empty when it fails.
inline QByteArray unzip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), arguments);
    if (!process.waitForFinished(UNZIP_WAIT_MS) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

} // namespace filetest

#endif // FILETESTSUPPORT_H
