/*
 * Holds one API request and carries it through its map form, which toMap() writes and parseMap()
 * reads under the same keys. A request is filled by the setters or from a map, may get its id from
 * genUid(), and is judged by isValid(). The setters and parseMap() report no error themselves, so
 * bad input shows only in that check. For the log, toLogMap() derives a reduced form from the full
 * one.
 */
#include "data/coretransaction.h"

#include "data/recordhelpers.h"
#include "utils/logsafe.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QRandomGenerator>

namespace {

using record::fail;
using record::tr;

const QString KEY_OPERATION = QStringLiteral("operation");
const QString KEY_UID = QStringLiteral("uid");
const QString KEY_EXTERNAL_ID = QStringLiteral("externalId");
const QString KEY_CLIENT_ID = QStringLiteral("clientId");
const QString KEY_PARAMS = QStringLiteral("params");
const QString KEY_LOGIN = QStringLiteral("login");
const QString KEY_PASSWORD = QStringLiteral("password");
const QString KEY_TO_EXT = QStringLiteral("toExt");
const QString KEY_PRINT_RESULT = QStringLiteral("printResult");
const QString KEY_BRIEF_RECEIPT = QStringLiteral("briefReceipt");

} // namespace

// Operation 0 lies outside the range that isValid() accepts, so a new request is refused until an
// operation is set.
CoreTransaction::CoreTransaction()
    : operation_(static_cast<CoreApiConst::RemoteCommand>(0)),
      toExt_(false),
      printResult_(true),
      briefReceipt_(false)
{}

CoreTransaction::CoreTransaction(CoreApiConst::RemoteCommand operation, const QVariantMap &map)
    : CoreTransaction()
{
    operation_ = operation;
    parseMap(map);
}

CoreTransaction::~CoreTransaction() = default;

CoreApiConst::RemoteCommand CoreTransaction::operation() const
{
    return operation_;
}

void CoreTransaction::setOperation(const CoreApiConst::RemoteCommand &operation)
{
    operation_ = operation;
}

QString CoreTransaction::uid() const
{
    return uid_;
}

void CoreTransaction::setUid(const QString &uid)
{
    uid_ = uid;
}

// Each call replaces the uid, so call it once, before the request is handed to anything that looks
// it up by that id.
QString CoreTransaction::genUid()
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << static_cast<qint32>(operation_);
        const QByteArray login = login_.toUtf8();
        // Raw bytes, without the length that << would put in front: the login "abc" gives 4 + 3 +
        // 8 + 4 + 4 = 23 bytes to hash.
        stream.writeRawData(login.constData(), int(login.size()));
        stream << static_cast<qint64>(QDateTime::currentMSecsSinceEpoch());
        QRandomGenerator *random = QRandomGenerator::system();
        // bounded() excludes its limit, so the draw covers 0 to 2147483647 and fits qint32 without
        // turning negative. The sum is unsigned because 2147483648 would overflow a signed int.
        // The two draws tell apart requests that one login makes within the same millisecond.
        stream << static_cast<qint32>(random->bounded(quint32(2147483647u) + 1u));
        stream << static_cast<qint32>(random->bounded(quint32(2147483647u) + 1u));
    }
    uid_ =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toBase64());
    return uid_;
}

QString CoreTransaction::transactionId() const
{
    return externalId_.isEmpty() ? uid_ : externalId_;
}

QString CoreTransaction::externalId() const
{
    return externalId_;
}

void CoreTransaction::setExternalId(const QString &externalId)
{
    externalId_ = externalId;
}

const QString &CoreTransaction::clientId() const
{
    return clientId_;
}

void CoreTransaction::setClientId(const QString &clientId)
{
    clientId_ = clientId;
}

QString CoreTransaction::cashierLogin() const
{
    return login_;
}

void CoreTransaction::setCashierLogin(const QString &login)
{
    login_ = login;
}

QString CoreTransaction::cashierPassword() const
{
    return password_;
}

void CoreTransaction::setCashierPassword(const QString &password)
{
    password_ = password;
}

bool CoreTransaction::toExt() const
{
    return toExt_;
}

void CoreTransaction::setToExt(bool toExt)
{
    toExt_ = toExt;
}

bool CoreTransaction::printResult() const
{
    return printResult_;
}

void CoreTransaction::setPrintResult(bool printResult)
{
    printResult_ = printResult;
}

bool CoreTransaction::briefReceipt() const
{
    return briefReceipt_;
}

void CoreTransaction::setBriefReceipt(bool briefReceipt)
{
    briefReceipt_ = briefReceipt;
}

QVariantMap CoreTransaction::params() const
{
    return params_;
}

void CoreTransaction::setParams(const QVariantMap &params)
{
    params_ = params;
}

bool CoreTransaction::isValid(CoreApiConst::ErrorCode &code, QString *text, bool needUid) const
{
    if (login_.isEmpty() || password_.isEmpty())
        return fail(code, text, CoreApiConst::ErrBadCashierData,
                    tr("Кассир с таким логином или паролем не существует"));
    // A caller that has yet to call genUid() can pass needUid as false. The trim matters after
    // setUid(), which stores blanks as they are, unlike parseMap().
    if (needUid && uid_.trimmed().isEmpty())
        return fail(code, text, CoreApiConst::ErrEmptyTransactionId,
                    tr("Не задан уникальный ид транзакции"));
    // The unsigned comparison makes a negative code a huge one, which the upper bound refuses.
    // Only the range is tested: 0x2029 passes, 0x202A fails.
    const quint32 op = static_cast<quint32>(operation_);
    if (op < 1 || op > CoreApiConst::OpLast)
        return fail(code, text, CoreApiConst::ErrBadTransactionType, tr("Не задана операция"));
    return true;
}

bool CoreTransaction::operator==(const CoreTransaction &other) const
{
    return operation_ == other.operation_ && uid_ == other.uid_ && externalId_ == other.externalId_
           && clientId_ == other.clientId_ && params_ == other.params_ && login_ == other.login_
           && password_ == other.password_ && toExt_ == other.toExt_
           && printResult_ == other.printResult_ && briefReceipt_ == other.briefReceipt_;
}

bool CoreTransaction::operator!=(const CoreTransaction &other) const
{
    return !(*this == other);
}

QVariantMap CoreTransaction::toMap() const
{
    QVariantMap map;
    map.insert(KEY_OPERATION, static_cast<uint>(operation_));
    map.insert(KEY_UID, uid_);
    map.insert(KEY_EXTERNAL_ID, externalId_);
    // An empty client id or parameter set is left out; parseMap() reads the missing key as empty
    // again, so nothing is lost.
    if (!clientId_.isEmpty())
        map.insert(KEY_CLIENT_ID, clientId_);
    if (!params_.isEmpty())
        map.insert(KEY_PARAMS, params_);
    map.insert(KEY_LOGIN, login_);
    map.insert(KEY_PASSWORD, password_);
    map.insert(KEY_TO_EXT, toExt_ ? 1 : 0);
    map.insert(KEY_PRINT_RESULT, printResult_ ? 1 : 0);
    map.insert(KEY_BRIEF_RECEIPT, briefReceipt_ ? 1 : 0);
    return map;
}

QVariantMap CoreTransaction::toLogMap() const
{
    return logSafeInput(toMap());
}

void CoreTransaction::parseMap(const QVariantMap &map)
{
    quint32 op = map.value(KEY_OPERATION).toUInt();
    // A code above the last operation becomes 0, for instance 0x202A. The comparison is signed, so
    // 0xFFFFFFFF counts as -1 and stays; isValid() refuses both.
    if (static_cast<qint32>(op) > static_cast<qint32>(CoreApiConst::OpLast))
        op = 0;
    operation_ = static_cast<CoreApiConst::RemoteCommand>(op);
    uid_ = map.value(KEY_UID).toString().trimmed();
    externalId_ = map.value(KEY_EXTERNAL_ID).toString();
    clientId_ = map.value(KEY_CLIENT_ID).toString().trimmed();
    params_ = map.value(KEY_PARAMS).toMap();
    // Login and password are taken exactly as given, since a blank may be part of them.
    login_ = map.value(KEY_LOGIN).toString();
    password_ = map.value(KEY_PASSWORD).toString();
    // The switches are read as numbers: a missing key or the text "true" gives 0 and so off. That
    // holds for printResult as well, which the default constructor turns on.
    toExt_ = map.value(KEY_TO_EXT).toInt() != 0;
    printResult_ = map.value(KEY_PRINT_RESULT).toInt() != 0;
    briefReceipt_ = map.value(KEY_BRIEF_RECEIPT).toInt() != 0;
}
