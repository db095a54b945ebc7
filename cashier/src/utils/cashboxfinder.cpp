/*
 * Searches the local network for daemons over UDP and gathers their answers into a list. init
 * creates the socket and the send timer, and each timer shot sends one request and arms the next.
 * Answers arrive independently through readyRead, where they are parsed, checked for duplicates
 * and appended. release ends the search by deleting both objects but keeps the list, which only
 * clean empties. A non-null socket_ is the mark of a running search.
 */
#include "utils/cashboxfinder.h"

#include "utils/logsafe.h"
#include "utils/udpportbind.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTimer>
#include <QUdpSocket>

namespace {

const QString KEY_AUTOCONF = QStringLiteral("cashbox350autoconf");
const QString KEY_IP = QStringLiteral("ip");
const QString KEY_HTTP = QStringLiteral("http");

// The setting is read again for each request, so a change takes effect during a running search.
// Text that is not an IP address, such as "abc", gives a null address and falls back to the
// general broadcast.
QHostAddress broadcastTarget()
{
    QSettings settings;
    settings.beginGroup(CashboxFinder::SETTINGS_GROUP);
    const QHostAddress address(
        settings
            .value(CashboxFinder::KEY_BROADCAST_ADDRESS, CashboxFinder::DEFAULT_BROADCAST_ADDRESS)
            .toString()
            .trimmed());
    return address.isNull() ? QHostAddress(QHostAddress::Broadcast) : address;
}

} // namespace

const QByteArray CashboxFinder::REQUEST = QByteArrayLiteral("searchcashbox350");
const QString CashboxFinder::SETTINGS_GROUP = QStringLiteral("DISCOVERY");
const QString CashboxFinder::KEY_BROADCAST_ADDRESS = QStringLiteral("broadcastAddress");
const QString CashboxFinder::DEFAULT_BROADCAST_ADDRESS = QStringLiteral("255.255.255.255");

CashboxFinder::CashboxFinder(QObject *parent)
    : QObject(parent)
{}

CashboxFinder::~CashboxFinder()
{
    // Receivers that are still connected get the last progress value and finished from here too.
    release();
}

void CashboxFinder::init()
{
    if (socket_)
        return;
    emit started();
    socket_ = new QUdpSocket(this);
    connect(socket_, &QUdpSocket::readyRead, this, &CashboxFinder::processPendingDatagramm);
    // The answer port is shared with no process of another account, which would take the
    // answers. Unbound, the search still sends its requests, as it always has.
    QString error;
    if (!bindOwnUdpSocket(socket_, ANSWER_PORT, error))
        qWarning().noquote() << "discovery: cannot bind answer port" << ANSWER_PORT << error;

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &CashboxFinder::sendBroadCast);
    timer_->setInterval(SEND_INTERVAL_MS);
    // Single shot, because sendBroadCast starts the timer again itself after each send.
    timer_->setSingleShot(true);
    timer_->start();

    QTimer::singleShot(SEARCH_MS, this, &CashboxFinder::release);

    progress_ = 0;
    emit sendProgressRange(0, SEARCH_MS);
    emit sendProgressValue(0);
}

void CashboxFinder::sendBroadCast()
{
    if (timer_)
        timer_->stop();
    if (socket_)
        socket_->writeDatagram(REQUEST, broadcastTarget(), REQUEST_PORT);
    if (timer_) {
        timer_->start();
        // Progress counts the intervals in milliseconds against the range set by init: after three
        // requests it stands at 3000 of 60000.
        progress_ += timer_->interval();
        emit sendProgressValue(progress_);
    }
}

void CashboxFinder::release()
{
    emit sendProgressValue(SEARCH_MS);
    if (timer_) {
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    if (socket_) {
        delete socket_;
        socket_ = nullptr;
    }
    emit finished();
}

void CashboxFinder::clean()
{
    // The list and the keys must be emptied together: a key left behind would make the daemon's
    // next answer look like a duplicate, and it would stay off the list.
    cashboxes_.clear();
    keys_.clear();
    fullLogged_ = false;
    emit cashboxesChanged();
}

void CashboxFinder::cleanAndInit()
{
    // While a search runs, init returns at once, and that search fills the emptied list again.
    clean();
    init();
}

void CashboxFinder::processPendingDatagramm()
{
    // socket_ is tested on each turn because a receiver of cashboxesChanged may call release,
    // which sets it to null.
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram(socket_->pendingDatagramSize());
        const QByteArray bytes = datagram.data();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError) {
            qWarning().noquote() << "discovery: not JSON" << logInput(bytes) << error.errorString();
            continue;
        }
        const QVariantMap answer = document.toVariant().toMap();
        if (!answer.contains(KEY_AUTOCONF)) {
            qWarning().noquote() << "discovery: no" << KEY_AUTOCONF << logInput(bytes);
            continue;
        }
        QVariantMap entry = answer.value(KEY_AUTOCONF).toMap();
        // Replaces any "ip" the answer itself carried, so the address shown is the one the
        // datagram came from.
        entry.insert(KEY_IP, QHostAddress(datagram.senderAddress().toIPv4Address()).toString());
        if (!entry.contains(KEY_HTTP))
            entry.insert(KEY_HTTP, QVariant());
        const QString key =
            QStringLiteral("%1:%2").arg(entry.value(KEY_IP).toString().trimmed(),
                                        QString::number(entry.value(KEY_HTTP).toInt()));
        // A daemon may answer request after request; the first answer stays. Testing this before
        // the limit keeps known daemons from being logged as dropped.
        if (keys_.contains(key))
            continue;
        if (cashboxes_.size() >= MAX_CASHBOXES) {
            if (!fullLogged_)
                qWarning().noquote() << "discovery: list full," << MAX_CASHBOXES
                                     << "daemons; further answers dropped";
            fullLogged_ = true;
            continue;
        }
        cashboxes_.append(entry);
        keys_.insert(key);
        // The new entry alone, as outside input: secrets left out, the whole cut.
        qWarning().noquote() << "discovery: found" << logInput(key)
                             << logInput(QJsonDocument(QJsonObject::fromVariantMap(logSafe(entry)))
                                             .toJson(QJsonDocument::Compact));
        emit cashboxesChanged();
    }
}
