/*
 * Serves a line-based JSON protocol on a local socket and turns each request into calls on one
 * running emulator. A new connection leads to a reader that takes whole lines, parses them, hands
 * the object to the static apply() and writes its answer back in the order of the requests. No
 * request state is kept between lines, so what lasts lives in the emulator. listen() has to
 * succeed before a client can connect.
 */
#include "emucontrol.h"

#include "registeremulator.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

const QString KEY_CMD = QStringLiteral("cmd");
const QString KEY_OK = QStringLiteral("ok");
const QString KEY_ERROR = QStringLiteral("error");
const QString KEY_FAULT = QStringLiteral("fault");
const QString KEY_COMMAND = QStringLiteral("command");
const QString KEY_SET = QStringLiteral("set");
const QString KEY_STATE = QStringLiteral("state");
// A line longer than this is no command of ours: the connection is dropped.
const qint64 MAX_LINE = 4 * 1024 * 1024;

QJsonObject failure(const QString &text)
{
    return {{KEY_OK, false}, {KEY_ERROR, text}};
}

QJsonObject success()
{
    return {{KEY_OK, true}};
}

// Works on its own copy of base and recurses only where both sides hold an object; otherwise the
// new value replaces the old. {"a": {"x": 1}} changed by {"a": {"y": 2}} gives {"a": {"x": 1, "y":
// 2}}. Keys are never removed: a null in the change is stored as null.
QJsonObject merged(QJsonObject base, const QJsonObject &change)
{
    for (auto it = change.constBegin(); it != change.constEnd(); ++it) {
        const QJsonValue old = base.value(it.key());
        if (old.isObject() && it.value().isObject())
            base.insert(it.key(), merged(old.toObject(), it.value().toObject()));
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

} // namespace

EmuControl::EmuControl(RegisterEmulator *emu, QObject *parent)
    : QObject(parent),
      emu_(emu),
      server_(new QLocalServer(this))
{
    connect(server_, &QLocalServer::newConnection, this, &EmuControl::onConnection);
}

EmuControl::~EmuControl() = default;

bool EmuControl::listen(const QString &path, QString *error)
{
    QLocalServer::removeServer(path);
    // Must precede listen(), which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(path))
        return true;
    if (error)
        *error = QStringLiteral("cannot listen on %1: %2").arg(path, server_->errorString());
    return false;
}

void EmuControl::onConnection()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have come before readyRead was connected, and no signal would announce them
        // again. It runs after both connects so that an abort() inside still leads to deleteLater.
        onReadyRead(socket);
    }
}

void EmuControl::onReadyRead(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        // A blank line gets no answer, so a client must not wait for one.
        if (line.isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        // Malformed JSON gives a null document, so this one test refuses it along with arrays.
        const QJsonObject answer = doc.isObject() ? apply(*emu_, doc.object())
                                                  : failure(QStringLiteral("not a JSON object"));
        // The compact form has no line breaks of its own, which keeps an answer to one line.
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
    // What is left here is a line still without its end.
    if (socket->bytesAvailable() > MAX_LINE)
        socket->abort();
}

QJsonObject EmuControl::apply(RegisterEmulator &emu, const QJsonObject &command)
{
    const QString cmd = command.value(KEY_CMD).toString();
    if (cmd == QLatin1String("ping"))
        return success();
    if (cmd == QLatin1String("addFault")) {
        RegisterEmulator::Fault fault;
        if (!RegisterEmulator::parseFault(command.value(KEY_FAULT).toString(), fault))
            return failure(QStringLiteral("unknown fault"));
        emu.addFault(fault);
        return success();
    }
    if (cmd == QLatin1String("clearFaults")) {
        emu.clearFaults();
        return success();
    }
    if (cmd == QLatin1String("script")) {
        quint16 code = 0;
        RegisterEmulator::Scripted reply;
        if (!RegisterEmulator::parseScripted(command, code, reply))
            return failure(QStringLiteral("bad script entry"));
        emu.setScripted(code, reply);
        return success();
    }
    if (cmd == QLatin1String("clearScript")) {
        // The key's presence decides: "command": null is parsed as a command and does not clear
        // everything.
        if (!command.contains(KEY_COMMAND)) {
            emu.clearAllScripted();
            return success();
        }
        quint16 code = 0;
        RegisterEmulator::Scripted unused;
        if (!RegisterEmulator::parseScripted(command, code, unused))
            return failure(QStringLiteral("bad command"));
        emu.clearScripted(code);
        return success();
    }
    if (cmd == QLatin1String("state")) {
        if (command.contains(KEY_SET)) {
            if (!command.value(KEY_SET).isObject())
                return failure(QStringLiteral("\"set\" is no object"));
            QString error;
            const EmuState state = EmuState::fromJson(
                merged(emu.state().toJson(), command.value(KEY_SET).toObject()), &error);
            if (!error.isEmpty())
                return failure(error);
            emu.setState(state);
        }
        QJsonObject answer = success();
        // Read back from the emulator after any change, not copied from the request.
        answer.insert(KEY_STATE, emu.state().toJson());
        return answer;
    }
    return failure(QStringLiteral("unknown command \"%1\"").arg(cmd));
}
