#ifndef KEYSUPDATER_H
#define KEYSUPDATER_H

#include "data/coreapiconst.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class DocumentBlock;
class FsWrapper;
class ProcessingDataWrapper;
class QTcpSocket;
class SyncSocketWrapper;

// One renewal of the storage's marking-check keys: finds out whether the storage needs new keys
// and where the keys server is, relays the storage's requests to the server and its answers
// back until the storage is satisfied, and tells the outcome in a print block. Lives for one
// call on the register thread and drives the storage directly; its connection closes at the
// end of the exchange or when it is destroyed. Logs in the category "osp".
class KeysUpdater : public QObject
{
    Q_OBJECT
public:
    // Waits of the renewal: connecting and the start of an answer keep the socket's default,
    // collecting an answer and disconnecting have their own.
    static constexpr qint32 COLLECT_TIMEOUT = 9999;
    static constexpr qint32 DISCONNECT_TIMEOUT = 1000;

    KeysUpdater(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~KeysUpdater() override;

    // The whole renewal; out becomes a text block of the outcome's lines, or stays empty when
    // there is nothing to tell.
    CoreApiConst::ErrorCode exec(DocumentBlock &out);
    // The exchange with the server at address ("scheme://host:port" or "host:port"); the
    // out-values come from the storage's last answer.
    CoreApiConst::ErrorCode update(const QString &address, quint8 &checkCode, quint16 &serverCode,
                                   QString &serverText);
    // The storage's next request, wrapped for the server.
    CoreApiConst::ErrorCode getKeysData(QByteArray &out);
    // The body of the server's answer handed to the storage; an answer that its container
    // refuses (keysmsgcontainer take) reaches no storage and gives 44.
    CoreApiConst::ErrorCode writeKeysData(const QByteArray &answer, quint8 &checkCode,
                                          quint16 &serverCode, QString &serverText);
    // One answer in its session container, collected for at most COLLECT_TIMEOUT.
    QByteArray readMsg(QTcpSocket *socket) const;

private:
    FsWrapper *fs_;
    ProcessingDataWrapper *data_;
    SyncSocketWrapper *socket_;
};

#endif // KEYSUPDATER_H
