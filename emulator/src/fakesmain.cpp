// tolvafakes: the operator's, the label-check and the keys server on 127.0.0.1, each at a free
// port, for a daemon run by hand that must never reach an outside server. The ports go to the
// file given with --ports, a line a server ("ofd 40123"); SIGINT or SIGTERM stops them.
#include "fakekeysserver.h"
#include "fakelabelserver.h"
#include "fakeofdserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

#include <csignal>

namespace {

// How often the event loop looks for a stop signal.
const int SIGNAL_POLL_MS = 50;

volatile std::sig_atomic_t stopRequested = 0;

// The document number (1040) among the records of a container's body, as the emulated storage
// hands its documents to the operator; 0 when it holds none.
quint32 documentNumber(const QByteArray &body)
{
    const quint16 numberTag = 1040;
    const int headSize = 4;
    int offset = 0;
    while (offset + headSize <= body.size()) {
        const quint16 tag = qFromLittleEndian<quint16>(body.constData() + offset);
        const int size = qFromLittleEndian<quint16>(body.constData() + offset + 2);
        if (offset + headSize + size > body.size())
            break;
        if (tag == numberTag && size == 4)
            return qFromLittleEndian<quint32>(body.constData() + offset + headSize);
        offset += headSize + size;
    }
    return 0;
}

void onSignal(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvafakes"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The operator's, the label-check and the keys server on loopback."));
    parser.addHelpOption();
    const QCommandLineOption ports(QStringLiteral("ports"),
                                   QStringLiteral("File to write the servers' ports to."),
                                   QStringLiteral("FILE"));
    parser.addOption(ports);
    parser.process(app);

    QTextStream err(stderr);
    FakeOfdServer ofd;
    FakeLabelServer labels;
    FakeKeysServer keys;
    // The label checks pass unless a test says otherwise.
    labels.setVerdict(FakeLabelServer::WORD_ACCEPTED);
    const QList<QPair<QString, FakeSessionServer *>> servers = {{QStringLiteral("ofd"), &ofd},
                                                                {QStringLiteral("labels"), &labels},
                                                                {QStringLiteral("keys"), &keys}};
    QString text;
    for (const auto &server : servers) {
        QString error;
        if (!server.second->start(&error)) {
            err << "tolvafakes: " << server.first << ": " << error << "\n";
            return 1;
        }
        text += QStringLiteral("%1 %2\n").arg(server.first).arg(server.second->port());
    }
    if (parser.isSet(ports)) {
        QSaveFile file(parser.value(ports));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0 || !file.commit()) {
            err << "tolvafakes: cannot write " << parser.value(ports) << "\n";
            return 1;
        }
    }
    err << "tolvafakes: " << text.simplified() << "\n";
    err.flush();

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer signalPoll;
    // A line for every container as it comes, so that a person or a test sees what reached the
    // servers while they run.
    QList<int> seen(servers.size(), 0);
    QObject::connect(&signalPoll, &QTimer::timeout, &app, [&app, &servers, &seen, &err] {
        for (int i = 0; i < servers.size(); ++i) {
            const QList<FakeSessionServer::Request> requests = servers.at(i).second->requests();
            for (; seen[i] < requests.size(); ++seen[i]) {
                const FakeSessionServer::Request &r = requests.at(seen[i]);
                const quint32 number = documentNumber(r.body);
                err << "tolvafakes: " << servers.at(i).first << " got a container of "
                    << r.body.size() << " bytes"
                    << (number ? QStringLiteral(", document %1").arg(number) : QString())
                    << (r.valid ? "" : ", refused") << "\n";
            }
        }
        err.flush();
        if (stopRequested)
            app.quit();
    });
    signalPoll.start(SIGNAL_POLL_MS);
    app.exec();
    for (const auto &server : servers) {
        err << "tolvafakes: " << server.first << " got " << server.second->requests().size()
            << " containers\n";
        server.second->stop();
    }
    return 0;
}
