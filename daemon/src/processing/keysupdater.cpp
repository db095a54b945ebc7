/*
 * Renews the check keys of the fiscal storage by carrying messages between the storage and a key
 * server. exec finds out whether a renewal is due and where the server is, from the storage itself
 * or, if it does not know the command, from the watcher database and the OFD settings. update then
 * repeats one exchange, a request from the storage, the server's answer and the write back, while
 * the storage asks for another. The outcome becomes a printable block, and a success is recorded
 * in the database; a run that ends before update leaves a default block.
 */
#include "processing/keysupdater.h"

#include "data/coreapiresult.h"
#include "fr/frwrapper.h"
#include "fs/keysmsgcontainer.h"
#include "fs/msgcontainerconst.h"
#include "print/documentblock.h"
#include "print/printformat.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingdatawrapper.h"
#include "utils/loghelpers.h"
#include "utils/sessionmessage.h"
#include "utils/syncsocketwrapper.h"
#include "utils/watcherdb.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QStringList>

namespace {

const char CATEGORY[] = "osp";
// Result codes told apart by number: 0x530 keeps the loop in update going, the other three choose
// the printed lines.
const CoreApiConst::ErrorCode RESULT_ANOTHER_EXCHANGE = CoreApiConst::ErrorCode(0x530);
const CoreApiConst::ErrorCode RESULT_ANSWER_REFUSED = CoreApiConst::ErrorCode(0x520);
const CoreApiConst::ErrorCode RESULT_SERVICE_ERROR = CoreApiConst::ErrorCode(0x523);
const CoreApiConst::ErrorCode RESULT_UNKNOWN_ANSWER = CoreApiConst::ErrorCode(0x524);
const int BLOCK_FONT = 2;
const char SCHEME_END[] = "//";

const QLoggingCategory &keysLog()
{
    static const QLoggingCategory category(CATEGORY);
    return category;
}

QString fsSerial()
{
    // One trimmed form serves the database record and both message containers, so the serial
    // compares equal wherever it is used.
    return InternalObjectSorage::getFsFullStatus().serial().trimmed();
}

// A status other than 0, 1 and 2 gives an empty string, for which resultLines prints no status
// line.
QString keysStatusLine(fs::KeysStatus status)
{
    switch (status) {
    case 0:
        return QStringLiteral(
            "Нет необходимости в проведении процедуры обновления ключей проверки КМ");
    case 1:
        return QStringLiteral("Обновление ключей проверки не выполнено.");
    case 2:
        return QStringLiteral("Обновление ключей проверки не выполнено. Обратитесь в службу "
                              "технической поддержки.");
    default:
        return QString();
    }
}

// What the storage found wrong in the server's answer (0x520); 0, 6 and codes above 7 say
// nothing.
QString checkCodeLine(quint8 checkCode)
{
    switch (checkCode) {
    case 1:
        return QStringLiteral("Неверный фискальныйпризнак");
    case 2:
        return QStringLiteral("Неверный формат ответа");
    case 3:
        return QStringLiteral("Неверный номер запроса в ответе");
    case 4:
        return QStringLiteral("Неверный номер ФН");
    case 5:
        return QStringLiteral("Неверный CRC блока данных");
    case 7:
        return QStringLiteral("Неверная длина ответа");
    default:
        return QString();
    }
}

QStringList resultLines(fs::KeysStatus status, CoreApiConst::ErrorCode code, quint8 checkCode,
                        quint16 serverCode, const QString &serverText)
{
    // Success leaves the status out: it was read before the renewal and would still speak of keys
    // not updated.
    if (code == CoreApiConst::Ok)
        return {QStringLiteral("Обновление ключей проверки КМ прошло успешно!")};
    QStringList lines;
    const QString first = keysStatusLine(status);
    if (!first.isEmpty())
        lines << first;
    switch (code) {
    // Covers a failed connection, an empty answer and an answer the container refuses, since all
    // three come back as this one code.
    case CoreApiConst::ErrKeysServer:
        lines << KeysUpdater::tr("ОШИБКА СВЯЗИ С СЕРВЕРОМ ОКП");
        break;
    case RESULT_ANSWER_REFUSED: {
        const QString line = checkCodeLine(checkCode);
        if (!line.isEmpty())
            lines << line;
        break;
    }
    case RESULT_SERVICE_ERROR:
        lines << KeysUpdater::tr("Ошибка сервиса обновления ключей проверки КМ")
              << KeysUpdater::tr("Код ответа сервиса\t%1").arg(serverCode) << serverText;
        break;
    case RESULT_UNKNOWN_ANSWER:
        lines << QStringLiteral("Неизвестный ответ сервиса обновления ключей проверки");
        break;
    default:
        lines << CoreApiResult::errorText(code);
        break;
    }
    return lines;
}

PrintFormat blockFormat()
{
    PrintFormat format;
    format.setFont(BLOCK_FONT);
    format.setFlags(int(PrintFormat::AlignCenter | PrintFormat::Bold));
    return format;
}

} // namespace

// exec calls fs without a null test, and data too when the storage does not know the keys command,
// so both must be valid before it runs.
KeysUpdater::KeysUpdater(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent)
    : QObject(parent),
      fs_(fs),
      data_(data),
      socket_(new SyncSocketWrapper(CATEGORY, this))
{}

KeysUpdater::~KeysUpdater() = default;

CoreApiConst::ErrorCode KeysUpdater::exec(DocumentBlock &out)
{
    using namespace CoreApiConst;
    out = DocumentBlock();
    fs::KeysStatus status = 0;
    QString address;
    ErrorCode code = fromRepCode(fs_->getKeysAddress(true, status, address));
    qCWarning(keysLog) << "keys status" << CoreApiResult::errorText(code);
    if (code == ErrFsUnknownCommand) {
        // An older storage: the date of the last renewal tells instead.
        {
            WhatcherDb db(false);
            if (!db.getKeysStatus(fsSerial(), status))
                return ErrKeysUpdateStatus;
        }
        const FsFullStatus fsStatus = data_->updateFsStatus(FsFullStatus::RESET_CYCLE);
        qCWarning(keysLog) << "keys status from the last renewal" << int(status) << "shift"
                           << fsStatus.cycle().cycle();
        // Both conditions are needed to stop here: shift 12 with status 0 returns Ok, while shift
        // 0 with status 0 still goes on to the renewal.
        if (fsStatus.cycle().cycle() >= 1 && status == 0)
            return Ok;
        const OfdSettings ofd = data_->getOfd();
        // Joined in the form update takes apart again, so both branches continue alike: a host and
        // port 5000 become host:5000.
        address = ofd.keysAddress().trimmed() + QLatin1Char(':') + QString::number(ofd.keysPort());
        qCWarning(keysLog) << "keys status" << int(status) << "address" << address;
    } else {
        qCWarning(keysLog) << "keys status" << int(status);
        if (status == 0)
            return Ok;
        // The second call supplies the address that is used and refreshes the status printed
        // later. If it fails, its code is returned and nothing is printed.
        code = fromRepCode(fs_->getKeysAddress(false, status, address));
        qCWarning(keysLog) << "keys status" << int(status) << "address" << address;
        if (code != Ok)
            return code;
    }

    // These keep their zero and empty values when update ends before the storage has seen an
    // answer.
    quint8 checkCode = 0;
    quint16 serverCode = 0;
    QString serverText;
    code = update(address, checkCode, serverCode, serverText);
    qCWarning(keysLog) << "update" << CoreApiResult::errorText(code);
    const QStringList lines = resultLines(status, code, checkCode, serverCode, serverText);
    if (code == Ok) {
        WhatcherDb db(true);
        // A failed record is only logged and the result stays Ok, as the keys are already in the
        // storage; a later run that relies on the database then sees the older record.
        if (!db.updateKeysStatus(fsSerial()))
            qCWarning(keysLog) << "renewal date not recorded";
    }
    out = DocumentBlock(lines, blockFormat());
    qCWarning(keysLog) << CoreApiResult::errorText(code) << lines;
    return code;
}

CoreApiConst::ErrorCode KeysUpdater::update(const QString &address, quint8 &checkCode,
                                            quint16 &serverCode, QString &serverText)
{
    using namespace CoreApiConst;
    QString hostAndPort = address;
    const int schemeEnd = int(hostAndPort.indexOf(QLatin1String(SCHEME_END)));
    if (schemeEnd >= 0)
        hostAndPort = hostAndPort.mid(schemeEnd + int(qstrlen(SCHEME_END)));
    // Without ":" the whole text serves as host and as port.
    const int colon = int(hostAndPort.lastIndexOf(QLatin1Char(':')));
    const QString portText = hostAndPort.mid(colon + 1).trimmed();
    const QString host = colon < 0 ? hostAndPort : hostAndPort.left(colon);
    bool ok = false;
    quint16 port = portText.toUShort(&ok, 10);
    // A port text that is no number or does not fit 16 bits, such as 70000, gives port 0.
    if (!ok)
        port = 0;
    qCWarning(keysLog) << "port" << portText;
    qCWarning(keysLog) << "host" << host << "port" << port << "address" << address;

    const SyncSocketWrapper::ReadFunc read = [this](QTcpSocket *socket) { return readMsg(socket); };
    ErrorCode code = Ok;
    // Each pass takes a new request from the storage, since the answer written in the pass before
    // decides what comes next. The first code other than 0x530 ends the loop.
    do {
        qCWarning(keysLog) << "START UPDATE LOOP";
        QByteArray request;
        code = getKeysData(request);
        qCWarning(keysLog) << "request" << logbinary(request);
        if (code != Ok)
            return code;
        // The first pass opens the connection and later passes reuse it; a new one is made only if
        // it was lost in between.
        if (!socket_->isConnected() && !socket_->connectToHost(host, port))
            return ErrKeysServer;
        const QByteArray answer = socket_->sendMsg(request, read);
        qCWarning(keysLog) << "answer" << logbinary(answer);
        if (answer.isEmpty())
            return ErrKeysServer;
        code = writeKeysData(answer, checkCode, serverCode, serverText);
        qCWarning(keysLog) << CoreApiResult::errorText(code)
                           << (code == RESULT_ANOTHER_EXCHANGE ? "true" : "false");
    } while (code == RESULT_ANOTHER_EXCHANGE);

    qCWarning(keysLog) << "BEFORE DISCONNECT";
    socket_->setWaitTimeout(DISCONNECT_TIMEOUT);
    socket_->disconnectFromHost();
    qCWarning(keysLog) << "DISCONNECTED";
    return code;
}

CoreApiConst::ErrorCode KeysUpdater::getKeysData(QByteArray &out)
{
    const CoreApiConst::ErrorCode code =
        CoreApiConst::fromRepCode(fs_->getKeysData(QDateTime::currentDateTime(), out));
    qCWarning(keysLog) << "keys request" << CoreApiResult::errorText(code) << logbinary(out);
    if (code != CoreApiConst::Ok)
        return code;
    // Until here out holds the bare body from the storage; now it is wrapped with the outgoing
    // flags and the serial. On a failure above the bare bytes stay in out, and update returns
    // without sending them.
    out = KeysMsgContainer(msgcontainer::OUTGOING_FLAGS, fsSerial(), out).serialize();
    qCWarning(keysLog) << "keys message" << logbinary(out);
    return CoreApiConst::Ok;
}

CoreApiConst::ErrorCode KeysUpdater::writeKeysData(const QByteArray &answer, quint8 &checkCode,
                                                   quint16 &serverCode, QString &serverText)
{
    const KeysMsgContainer container(fsSerial(), answer);
    // An answer the container refuses is none: the storage never sees it.
    if (!container.accepted()) {
        qCWarning(keysLog).noquote() << "ANSWER REFUSED:" << container.refusal();
        return CoreApiConst::ErrKeysServer;
    }
    // Only the body goes to the storage, without the container around it. The code may be 0x530,
    // which update takes as a call for another pass.
    return CoreApiConst::fromRepCode(
        fs_->writeKeysData(container.body(), checkCode, serverCode, serverText));
}

QByteArray KeysUpdater::readMsg(QTcpSocket *socket) const
{
    // Runs as the reader that update hands to sendMsg, and logs to the same category as the rest
    // of the exchange.
    return session::readSessionMessage(socket, COLLECT_TIMEOUT, keysLog());
}
