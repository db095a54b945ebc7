#ifndef TOLVADAEMONROOT_H
#define TOLVADAEMONROOT_H

#include <QObject>
#include <QPointer>
#include <QThread>

class QHttpServer;
class QUdpSocket;

// The daemon's root object, on the main thread for the whole life of the process. It owns
// the HTTP server and the discovery socket and holds the worker threads.
class TolvaDaemonRoot : public QObject
{
    Q_OBJECT
public:
    TolvaDaemonRoot(int &argc, char **argv);
    ~TolvaDaemonRoot() override;

signals:
    void sendToOfd();

public slots:
    // (Re)creates the HTTP server from "api.cfg"; none while HTTP is off. A failed listen is
    // logged as critical and the daemon runs on without HTTP.
    void startHttp();
    void stopHttp();
    // (Re)creates the discovery socket from "api.cfg"; none while discovery is off.
    void startUdp();
    void stopUdp();
    // Answers every pending discovery request; other datagrams are logged and dropped.
    void processPendingDatagramm();
    // Sends one discovery answer, when the register's model data is valid.
    void sendBroadCast();

private:
    int &argc_;
    char **argv_;
    QHttpServer *httpServer_ = nullptr;
    QUdpSocket *udpSocket_ = nullptr;
    QPointer<QThread> frThread_;
    QPointer<QThread> ofdThread_;
    QPointer<QThread> oismThread_;
};

#endif // TOLVADAEMONROOT_H
