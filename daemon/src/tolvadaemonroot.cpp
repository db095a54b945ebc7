#include "tolvadaemonroot.h"

#include "cfg/apiconfigstore.h"
#include "processing/internalobjectsorage.h"
#include "workers/httpconnectionguard.h"
#include "workers/httpworkersfactory.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUdpSocket>

namespace {

const QString DISCOVERY_REQUEST = QStringLiteral("searchcashbox350");
const QString KEY_AUTOCONF = QStringLiteral("cashbox350autoconf");
const QString KEY_HTTP = QStringLiteral("http");

} // namespace

TolvaDaemonRoot::TolvaDaemonRoot(int &argc, char **argv)
    : QObject(nullptr),
      argc_(argc),
      argv_(argv)
{}

TolvaDaemonRoot::~TolvaDaemonRoot() = default;

void TolvaDaemonRoot::startHttp()
{
    stopHttp();
    const ApiConfig config = ApiConfigStore().load();
    if (!config.isHttpEnabled())
        return;
    httpServer_ = new QHttpServer(this);
    HttpWorkersFactory::initHttpServer(httpServer_);

    const QHostAddress address = config.httpAddress().isEmpty()
                                     ? QHostAddress(QHostAddress::Any)
                                     : QHostAddress(config.httpAddress());
    QString error;
    if (address.isNull())
        error = QStringLiteral("not an address");
    else if (HttpConnectionGuard::listen(httpServer_, address, config.httpPort(), &error))
        return;
    qCritical().noquote() << "HTTP server does not listen on" << config.httpAddress()
                          << config.httpPort() << error;
}

void TolvaDaemonRoot::stopHttp()
{
    if (httpServer_)
        httpServer_->deleteLater();
    httpServer_ = nullptr;
}

void TolvaDaemonRoot::startUdp()
{
    stopUdp();
    const ApiConfig config = ApiConfigStore().load();
    if (!config.isUdpEnabled())
        return;
    udpSocket_ = new QUdpSocket(this);
    connect(udpSocket_, SIGNAL(readyRead()), this, SLOT(processPendingDatagramm()));
    const bool bound =
        udpSocket_->bind(QHostAddress::Any, config.udpPort(), QAbstractSocket::ShareAddress);
    qWarning().noquote() << "UDP bind" << config.udpPort() << (bound ? "true" : "false")
                         << udpSocket_->errorString();
}

void TolvaDaemonRoot::stopUdp()
{
    delete udpSocket_;
    udpSocket_ = nullptr;
}

void TolvaDaemonRoot::processPendingDatagramm()
{
    if (!udpSocket_)
        return;
    while (udpSocket_ && udpSocket_->hasPendingDatagrams()) {
        QByteArray datagram(qMax<qint64>(udpSocket_->pendingDatagramSize(), 0), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size =
            udpSocket_->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        datagram.truncate(qMax<qint64>(size, 0));
        const qsizetype zero = datagram.indexOf('\0');
        if (zero >= 0)
            datagram.truncate(zero);
        const QString text = QString::fromUtf8(datagram);
        qWarning().noquote() << "UDP datagram" << text
                             << QHostAddress(sender.toIPv4Address()).toString() << senderPort;
        if (text.trimmed().toLower().startsWith(DISCOVERY_REQUEST))
            sendBroadCast();
    }
}

void TolvaDaemonRoot::sendBroadCast()
{
    if (!udpSocket_)
        return;
    if (!InternalObjectSorage::getModelData().isValid())
        return;
    const ApiConfig config = ApiConfigStore().load();
    QVariantMap answer = InternalObjectSorage::getModelData().toExtMap();
    answer.insert(KEY_HTTP, config.httpPort());
    const QByteArray json =
        QJsonDocument(QJsonObject{{KEY_AUTOCONF, QJsonObject::fromVariantMap(answer)}})
            .toJson(QJsonDocument::Compact);
    QHostAddress target(config.udpAnswerAddress());
    if (target.isNull())
        target = QHostAddress(QHostAddress::Broadcast);
    udpSocket_->writeDatagram(json, target, config.udpBroadcastPort());
    qWarning().noquote() << "UDP answer" << config.udpBroadcastPort() << target.toString()
                         << QString::fromUtf8(json);
}
