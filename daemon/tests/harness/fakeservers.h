#ifndef FAKESERVERS_H
#define FAKESERVERS_H

#include "tests/harness/daemonfixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The operator's, label-check and keys servers of tolvafakes as one child process on loopback
// ports, as the run command starts them, and the operator settings that point a daemon at them.
// The test names the program: TOLVAFAKES_PATH of its build.
class FakeServers
{
public:
    static constexpr int WAIT_MS = 60000;

    FakeServers() = default;
    ~FakeServers() { stop(); }
    FakeServers(const FakeServers &) = delete;
    FakeServers &operator=(const FakeServers &) = delete;

    QString error() const { return error_; }
    // The port of "ofd", "labels" or "keys" once started.
    quint16 port(const QString &name) const { return ports_.value(name); }

    // Starts the program and waits for its ports file.
    bool start(const QString &program)
    {
        if (!dir_.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QString portsPath = dir_.filePath(QStringLiteral("fakes.ports"));
        process_ = std::make_unique<DaemonFixture::ChildProcess>();
        process_->setStandardOutputFile(dir_.filePath(QStringLiteral("fakes.out")));
        process_->setStandardErrorFile(dir_.filePath(QStringLiteral("fakes.err")));
        process_->start(program, {QStringLiteral("--ports"), portsPath});
        const QDeadlineTimer deadline(WAIT_MS);
        while (!deadline.hasExpired()) {
            QFile file(portsPath);
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : file.readAll().split('\n')) {
                    const QList<QByteArray> parts = line.split(' ');
                    if (parts.size() == 2)
                        ports_.insert(QString::fromLatin1(parts.at(0)),
                                      quint16(parts.at(1).toUInt()));
                }
                if (ports_.size() == 3)
                    return true;
            }
            QTest::qWait(DaemonFixture::POLL_MS);
        }
        return fail(QStringLiteral("tolvafakes did not start"));
    }

    void stop()
    {
        if (!process_)
            return;
        process_->terminate();
        if (!process_->waitForFinished(DaemonFixture::STOP_TIMEOUT_MS)) {
            process_->kill();
            process_->waitForFinished(DaemonFixture::STOP_TIMEOUT_MS);
        }
        process_.reset();
    }

    // The operator settings of "saveofdcfg.json" with every server on loopback, at these
    // servers' ports, for the operator of the INN.
    QJsonObject loopbackOfd(const QString &ofdInn) const
    {
        return QJsonObject{
            {"inn", ofdInn},
            {"addr", "127.0.0.1"},
            {"port", int(port(QStringLiteral("ofd")))},
            {"interval", 11000},
            {"url", "http://127.0.0.1/check"},
            {"name", ""},
            {"sname", ""},
            {"labelsAddr", "127.0.0.1"},
            {"labelsPort", int(port(QStringLiteral("labels")))},
            {"keysAddr", "127.0.0.1"},
            {"keysPort", int(port(QStringLiteral("keys")))},
            {"testTout", 14000},
            {"keysTout", 15000},
        };
    }

private:
    bool fail(const QString &text)
    {
        error_ = text;
        return false;
    }

    QTemporaryDir dir_;
    std::unique_ptr<DaemonFixture::ChildProcess> process_;
    QMap<QString, quint16> ports_;
    QString error_;
};

#endif // FAKESERVERS_H
