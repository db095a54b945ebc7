#ifndef FRAPI_H
#define FRAPI_H

#include "fr/frmsg.h"

#include <QObject>

class QSerialPort;

// The service tool's serial port to the register, on the link thread. One exchange per
// request: the port is reopened, the frame written, the reply read; a missing reply is asked
// for again with 0x05, and a reply to that with another id makes the request go out once more.
// Every frame is shown as hexadecimal text (showLog) and written to the log, with the secrets
// of the frame blanked.
class FrApi : public QObject
{
    Q_OBJECT
public:
    static constexpr char REPEAT_REPLY = 0x05;
    // The longest pause inside a frame before the read gives up.
    static constexpr int FRAME_GAP_MS = 100;
    static constexpr int POLL_MS = 10;

    FrApi(const QString &portName, QObject *parent);
    ~FrApi() override;

    bool open();
    void close();
    bool isOpen() const;

signals:
    void showLog(bool out, QString txt);
    // Declared for the relays; this class writes no text lines.
    void showLog(QString txt);
    void executed(FsRep rep);
    void exchangeStarted();
    void exchangeFinished();

private slots:
    // The whole exchange; the reply always goes out through executed.
    bool exec(FsReq req, uint readTimeout, uint writeTimeout);
    bool read(FsRep &rep, uint readTimeout);

private:
    friend class FrApiThread;

    void showRequest(const FsReq &req);

    QSerialPort *port_;
    // The request of the running exchange; it tells which bytes of a reply dump to blank.
    FsReq current_;
};

#endif // FRAPI_H
