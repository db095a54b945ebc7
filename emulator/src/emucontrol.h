#ifndef EMUCONTROL_H
#define EMUCONTROL_H

#include <QJsonObject>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class RegisterEmulator;

// Changes a running emulator from outside: a local socket that takes one JSON object a line
// and answers each with one JSON line, {"ok": true, ...} or {"ok": false, "error": "..."}.
// The command is the value of "cmd":
// - "ping";
// - "addFault" with "fault" (a fault text, see RegisterEmulator::parseFault);
// - "clearFaults";
// - "script" with the keys of a script entry ("command", "result", "data", "once", "skip");
// - "clearScript", with "command" for one command, without for all;
// - "state": answers the state as the state file holds it ("state"); with "set", an object of
//   state keys, those keys are changed first (objects are merged key by key, at every depth),
//   e.g. {"cmd": "state", "set": {"cashiers": {"20": "<record hex>"}}}; a key of another
//   type, or a number outside its type's range, is refused with the state unchanged.
// An answer is written once the change holds, so the next request on the line sees it.
class EmuControl : public QObject
{
    Q_OBJECT
public:
    explicit EmuControl(RegisterEmulator *emu, QObject *parent = nullptr);
    ~EmuControl() override;

    // Listens on the path (a stale socket file there is removed first).
    bool listen(const QString &path, QString *error = nullptr);

    // Carries one command out on the emulator and gives the answer.
    static QJsonObject apply(RegisterEmulator &emu, const QJsonObject &command);

private:
    void onConnection();
    void onReadyRead(QLocalSocket *socket);

    RegisterEmulator *emu_;
    QLocalServer *server_;
};

#endif // EMUCONTROL_H
