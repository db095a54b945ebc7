#ifndef LABELSCHECKER_H
#define LABELSCHECKER_H

#include "data/coreapiconst.h"
#include "data/labelcheckdata.h"
#include "data/labelcheckresult.h"
#include "fs/tlv.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class FsWrapper;
class ProcessingDataWrapper;
class QTcpSocket;
class SyncSocketWrapper;

// Checks one marking code before it is sold. The fiscal storage checks the code first (0xB1);
// a register registered for online work then has the storage form a request (0xB5), sends it
// in a label-test container to the marking service's check server and hands the answer back to
// the storage (0xB6). The check ends by keeping the code (0xB2 with 1) or discarding it (0xB2
// with 0). A status mismatch is tried again with the other expected statuses, on the same
// connection. One checker a request, on the register thread; its connection lives and dies
// with it. Logs in the category "labels".
class LabelsChecker : public QObject
{
    Q_OBJECT
public:
    LabelsChecker(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~LabelsChecker() override;

    // Takes the request's alternatives, then the full check. 0 when the code was kept; the
    // message replaces the code's standard text when it is not empty.
    CoreApiConst::ErrorCode execute(const LabelCheckData &request, LabelCheckResult &result,
                                    QString &message);
    // The full check of one request: the storage's, then, online, the server's.
    CoreApiConst::ErrorCode exec(const LabelCheckData &request, LabelCheckResult &result,
                                 QString &message);
    // The storage's check alone; the result carries no flags.
    CoreApiConst::ErrorCode execOffline(const LabelCheckData &request, LabelCheckResult &result,
                                        QString &message);
    // Whether the storage's verdict lets the check go on; else the code and message to answer.
    // A failed check is recorded as tag 2112 value 2 of the shift.
    bool checkFsResult(const LabelCheckData &request, quint8 checkResult, quint8 reason, int &code,
                       QString &message);
    // The storage's request for the server in its container; with askFirst the storage is
    // asked first whether the server may be skipped.
    CoreApiConst::ErrorCode b5(bool askFirst, const Tlv::Stlv &records, bool &skipServer,
                               QByteArray &message);
    // The body of the server's answer handed to the storage: its result word and records.
    CoreApiConst::ErrorCode b6(const QByteArray &answer, CheckLabelFlags &word, Tlv::Stlv &records);
    // One answer in its session container, collected for at most timeoutMs.
    QByteArray readMsg(QTcpSocket *socket, qint32 timeoutMs) const;

private:
    // The storage's check (0xB1) and its verdict: 0 to go on. A verdict that stops the check
    // discards the code and gives its code, with the message.
    CoreApiConst::ErrorCode storageCheck(const LabelCheckData &request, QString &message);
    // Keeps the code with no answer of the server; on success the result is the request's
    // with the keep command's reply byte (or 0) as flags.
    CoreApiConst::ErrorCode keepUnanswered(const LabelCheckData &request, LabelCheckResult &result,
                                           bool discardOnFailure);
    // Discards the checked code; the code given is handed back.
    CoreApiConst::ErrorCode discard(CoreApiConst::ErrorCode code);

    FsWrapper *fs_;
    ProcessingDataWrapper *data_;
    SyncSocketWrapper *socket_;
    QList<LabelCheckData> alternatives_;
};

#endif // LABELSCHECKER_H
