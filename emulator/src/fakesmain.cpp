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

#include <csignal>

namespace {

// How often the event loop looks for a stop signal.
const int SIGNAL_POLL_MS = 50;

volatile std::sig_atomic_t stopRequested = 0;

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
    QObject::connect(&signalPoll, &QTimer::timeout, &app, [&app] {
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
