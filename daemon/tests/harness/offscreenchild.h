#pragma once

// A widget test's function run once more in a child process of the same test program whose only
// screen is an offscreen one of a given size, as the screens of the machines the programs run
// on are. Header-only, included as "tests/harness/offscreenchild.h".

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

// Starts this program with "<function>:<current data tag>" on a screen of the given size, at the
// given scale factor (none where empty), with the variable `mark` set, so that the child does
// the function's work; the child ends by itself within finishMs. Returns what failed, with the
// child's output, or nothing when the child's function passed.
inline QString runOnOffscreenScreen(const QString &testClass, const QString &function, QSize screen,
                                    const QString &scale, const char *mark, int finishMs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("the screen's file not written");
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, "
                              "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(mark), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    if (scale.isEmpty())
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    else
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {function + QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag())});
    if (!child.waitForStarted(finishMs))
        return QStringLiteral("the child did not start");
    // Bounded for a loaded machine; the child ends by itself.
    if (!child.waitForFinished(finishMs))
        return QStringLiteral("the child did not end");
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || !output.contains(QStringLiteral("PASS   : %1::%2(").arg(testClass, function)))
        return output;
    return QString();
}

} // namespace testsupport
