/*
 * Keeps, per daemon address and cashier login, the ids of documents whose outcome is not yet
 * known, in a JSON file and in a copy in memory. Each public call works through current(), which
 * reads the file on its first use in the run and afterwards answers from memory. Calls that change
 * the kept list write the whole file anew through store(), while what was learnt about finished
 * ids stays in memory only. A file that cannot be read or parsed is moved aside rather than
 * overwritten, and the damage waits in the record until takeDamage() hands it out once.
 */
#include "handlers/fiscaldocumentids.h"

#include "client/cashboxconnectioncfg.h"
#include "data/coreapiconst.h"
#include "handlers/documentlife.h"
#include "utils/appdirectories.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "wrappers/sessionwrapper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FOLDER = QStringLiteral("documents");
const QString KEY_DAEMON = QStringLiteral("daemon");
const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_DOCUMENTS = QStringLiteral("documents");
const QString KEY_OPERATION = QStringLiteral("operation");
const QString KEY_ID = QStringLiteral("id");
const QString KEY_PARAMS = QStringLiteral("params");
const QString KEY_TOTAL = QStringLiteral("total");
const QString KEY_SENT = QStringLiteral("sent");
const QString KEY_REFUSED = QStringLiteral("refused");
// Exact to the second only, so two files set aside within one second would share a stamp;
// asideName adds a counter for that case.
const QString ASIDE_STAMP = QStringLiteral("yyyyMMdd-hhmmss");

// A whole number a double holds exactly: the form an earlier version wrote totals in.
constexpr double EXACT_DOUBLE = 9007199254740992.0;

using Kept = FiscalDocumentIds::Kept;
using Learnt = FiscalDocumentIds::Learnt;
using Damage = FiscalDocumentIds::Damage;

QString tr(const char *text)
{
    return QCoreApplication::translate("FiscalDocumentIds", text);
}

// What is known of one file in this run.
struct Record
{
    QList<Kept> kept;
    // Never written to the file: it lasts until dropLoaded or the end of the run.
    QList<Learnt> learnt;
    // Not yet said.
    std::optional<Damage> damage;
    // A damaged file that could not be set aside: nothing is written at its name.
    bool blocked = false;
};

// The files read in this run, by path.
QHash<QString, Record> &loaded()
{
    // Functions hold references into this hash, and inserting another path or clearing it can
    // invalidate them, so a reference from current() is not to be kept across a switch of daemon
    // or cashier.
    static QHash<QString, Record> files;
    return files;
}

// Part of the file's name as well as its contents: with another host or port in force, another
// record is used.
QString daemonAddress()
{
    QString host;
    quint16 port = 0;
    CashboxConnectionCfg::current(host, port);
    return QStringLiteral("%1:%2").arg(host.trimmed()).arg(port);
}

// The sum written exactly, as the daemon writes its sums.
QString totalText(qint64 total)
{
    return FixNumber(fixedmath::MONEY_MULTIPLIER, total).toString(QLatin1Char('.'), QChar());
}

// A missing key is valid and means NO_TOTAL; a key with an unfit value makes parseRecord refuse
// the whole file.
bool readTotal(const QJsonValue &value, qint64 &total)
{
    if (value.isUndefined()) {
        total = FiscalDocumentIds::NO_TOTAL;
        return true;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested before the cast, since converting a double outside the range of
        // qint64 is undefined. The cast back then refuses fractions: 100.5 becomes 100, which
        // differs.
        if (number < 0 || number > EXACT_DOUBLE || qint64(number) != number)
            return false;
        total = qint64(number);
        return true;
    }
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Read digit by digit, only in the form the record itself writes: a sum past 64 bits is
    // refused, never read as another.
    FixNumber number;
    // Writing the parsed number again must give the same text, so a spelling that parses but that
    // totalText would not produce is refused too.
    if (!number.parseText(text) || number.multiplier() != fixedmath::MONEY_MULTIPLIER
        || number.value() < 0 || totalText(number.value()) != text)
        return false;
    total = number.value();
    return true;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Missing is the ordinary state of a cashier with nothing kept and is not reported; Damaged always
// carries a reason and leads to setAside.
enum class FileState {
    Missing,
    Read,
    Damaged
};

// The record's bytes, read only from a regular file of at most MAX_FILE_BYTES: a link is not
// followed and a FIFO or device is not opened for reading, so nothing else can stand in for it
// or hold the reader.
FileState readBytes(const QString &path, QByteArray &bytes, QString &reason)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    // lstat describes a link itself, not its target. Only ENOENT counts as missing: with any other
    // error, such as a folder that may not be searched, a record may exist, and taking it for
    // empty would lose its ids.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return FileState::Missing;
        reason = tr("файл не открыт (%1)").arg(systemError(errno));
        return FileState::Damaged;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = tr("на его месте не обычный файл");
        return FileState::Damaged;
    }
    if (info.st_size > FiscalDocumentIds::MAX_FILE_BYTES) {
        reason = tr("файл слишком велик (%1 байт)").arg(qint64(info.st_size));
        return FileState::Damaged;
    }
    // The name may change hands after lstat: O_NOFOLLOW makes the open fail on a link put there
    // since, and O_NONBLOCK keeps the open of a FIFO from waiting for a writer. fstat then checks
    // what was really opened.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = tr("файл не открыт (%1)").arg(systemError(errno));
        return FileState::Damaged;
    }
    // The file opened is the one looked at: a regular file still.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = tr("на его месте не обычный файл");
        return FileState::Damaged;
    }
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The reason is built before the close, which may change errno.
            reason = tr("ошибка чтения (%1)").arg(systemError(errno));
            ::close(fd);
            return FileState::Damaged;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
        // Checked again while reading, because the file can grow after its size was taken. At most
        // one buffer beyond the limit is held in memory.
        if (bytes.size() > FiscalDocumentIds::MAX_FILE_BYTES) {
            ::close(fd);
            reason = tr("файл слишком велик");
            return FileState::Damaged;
        }
    }
    ::close(fd);
    return FileState::Read;
}

// All or nothing: one bad entry refuses the file, as skipping it would silently forget a document
// that may have been made. Entries read before the bad one are left in kept, and read() clears
// them.
bool parseRecord(const QByteArray &bytes, QList<Kept> &kept, QString &reason)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonValue list = json.object().value(KEY_DOCUMENTS);
    if (!json.isObject() || !list.isArray()) {
        if (parseError.error != QJsonParseError::NoError)
            qWarning().noquote() << "DOCUMENT IDS NOT JSON" << parseError.errorString()
                                 << parseError.offset;
        reason = tr("файл поврежден");
        return false;
    }
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject object = value.toObject();
        Kept each;
        each.operation = object.value(KEY_OPERATION).toInt();
        each.id = object.value(KEY_ID).toString();
        each.params = object.value(KEY_PARAMS).toObject().toVariantMap();
        // A missing or malformed time does not refuse the entry; it only leaves sent invalid. A
        // missing refused mark likewise reads as false.
        each.sent = QDateTime::fromString(object.value(KEY_SENT).toString(), Qt::ISODate);
        each.refused = object.value(KEY_REFUSED).toBool();
        if (!value.isObject() || !DocumentLife::isDocument(each.operation) || each.id.isEmpty()
            || !object.value(KEY_PARAMS).isObject()
            || !readTotal(object.value(KEY_TOTAL), each.total)) {
            reason = tr("файл поврежден");
            return false;
        }
        kept.append(each);
    }
    return true;
}

// A name beside the file that nothing holds yet; empty when the folder cannot tell (not
// searchable, not a folder, the name too long): only a name seen free is taken.
QString asideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(ASIDE_STAMP);
    for (int n = 0;; ++n) {
        const QString name = path + QStringLiteral(".unreadable-") + stamp
                             + (n == 0 ? QString() : QStringLiteral("-%1").arg(n));
        struct stat info = {};
        // A dangling link counts as taken too, since lstat does not look at its target. The name
        // must be free because rename silently replaces an existing file.
        if (::lstat(QFile::encodeName(name).constData(), &info) == 0)
            continue;
        if (errno == ENOENT)
            return name;
        qWarning().noquote() << "DOCUMENT IDS NO NAME ASIDE" << name << systemError(errno);
        return QString();
    }
}

// Whatever stands at the name moved beside it (a link moved as the link itself).
void setAside(const QString &path, Record &record, const QString &reason)
{
    Damage damage;
    damage.reason = reason;
    const QString aside = asideName(path);
    if (!aside.isEmpty()
        && ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData())
               == 0) {
        damage.keptAs = aside;
    } else {
        // From here on changes to this record live in memory only, until dropLoaded lets the path
        // be read again.
        record.blocked = true;
        qWarning().noquote() << "DOCUMENT IDS NOT SET ASIDE" << path
                             << (aside.isEmpty() ? QStringLiteral("no free name")
                                                 : systemError(errno));
    }
    qWarning().noquote() << "DOCUMENT IDS UNREADABLE" << path << reason << "kept as"
                         << damage.keptAs;
    record.damage = damage;
}

Record read(const QString &path)
{
    Record record;
    QByteArray bytes;
    QString reason;
    const FileState state = readBytes(path, bytes, reason);
    if (state == FileState::Missing)
        return record;
    if (state == FileState::Read && parseRecord(bytes, record.kept, reason))
        return record;
    record.kept.clear();
    setAside(path, record, reason);
    return record;
}

// The file written whole: it holds every document kept or, when the write fails, stays as it
// was. An empty list removes the file.
void write(const QString &path, Record &record)
{
    // Tested first, so that the file which could not be moved is neither replaced nor removed.
    if (record.blocked) {
        qWarning().noquote() << "DOCUMENT IDS NOT WRITTEN" << path << "an unreadable file stands";
        return;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info = {};
    const bool exists = ::lstat(native.constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // Written through, a link would have its target overwritten.
        setAside(path, record, tr("на его месте не обычный файл"));
        if (record.blocked)
            return;
    }
    if (record.kept.isEmpty()) {
        // After a successful setAside, info still describes what was moved away; the test for a
        // regular file then skips the removal, as nothing is left at the name.
        if (exists && S_ISREG(info.st_mode) && !QFile::remove(path))
            qWarning().noquote() << "DOCUMENT IDS NOT REMOVED" << path;
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePathWithPermissions(folder)) {
        qWarning().noquote() << "DOCUMENT IDS FOLDER NOT MADE" << folder;
        return;
    }
    QJsonArray list;
    for (const Kept &each : std::as_const(record.kept)) {
        QJsonObject object{{KEY_OPERATION, each.operation},
                           {KEY_ID, each.id},
                           {KEY_PARAMS, QJsonObject::fromVariantMap(each.params)},
                           {KEY_SENT, each.sent.toString(Qt::ISODate)},
                           {KEY_REFUSED, each.refused}};
        // NO_TOTAL is stored by leaving the key out, which readTotal turns back into NO_TOTAL.
        if (each.total != FiscalDocumentIds::NO_TOTAL)
            object.insert(KEY_TOTAL, totalText(each.total));
        list.append(object);
    }
    // The daemon and cashier are there for a person reading the file, whose name is only a digest;
    // parseRecord reads the documents alone.
    const QJsonObject root{{KEY_DAEMON, daemonAddress()},
                           {KEY_CASHIER, SessionWrapper::cashier().login()},
                           {KEY_DOCUMENTS, list}};
    // QSaveFile writes to a temporary file and puts it in place at commit, so leaving before that
    // keeps the old record.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "DOCUMENT IDS NOT WRITTEN" << path << file.errorString();
        return;
    }
    // Set before the contents are written, so the document's params are readable by the owner
    // alone from the start.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no test here: QSaveFile remembers a failed write and commit then returns
    // false.
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        qWarning().noquote() << "DOCUMENT IDS NOT WRITTEN" << path << file.errorString();
}

// The record of the daemon and cashier in force, read from disk the first time.
Record &current(QString *path = nullptr)
{
    const QString file = FiscalDocumentIds::filePath();
    if (path)
        *path = file;
    auto it = loaded().find(file);
    if (it == loaded().end())
        it = loaded().insert(file, read(file));
    return *it;
}

// A failed write is only logged: the list in memory stays ahead of the file, and the next
// successful store brings the file up to date.
void store()
{
    QString path;
    Record &record = current(&path);
    write(path, record);
}

} // namespace

// The line break keeps address and login apart: without it, port 1 with login "2x" and port 12
// with login "x" would give the same key. The name holds only hex digits, so no character of the
// login reaches the path.
QString FiscalDocumentIds::filePath()
{
    // The login is outside input: the name is its digest with the daemon's address.
    const QByteArray key =
        (daemonAddress() + QLatin1Char('\n') + SessionWrapper::cashier().login()).toUtf8();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
    return QDir(AppDirectories().workDir())
        .filePath(FOLDER + QLatin1Char('/') + name.left(32) + QStringLiteral(".json"));
}

// Compared as JSON, the form they are stored in, so differences JSON does not keep, such as a
// QStringList against a QVariantList of the same strings, do not count.
bool FiscalDocumentIds::sameParams(const QVariantMap &a, const QVariantMap &b)
{
    return QJsonObject::fromVariantMap(a) == QJsonObject::fromVariantMap(b);
}

// The id is recorded before the caller receives it, so a document sent under it can still be
// looked up after a restart, provided the write succeeded.
FiscalDocumentIds::Kept FiscalDocumentIds::open(int operation, const QVariantMap &params,
                                                qint64 total)
{
    Kept kept;
    kept.operation = operation;
    kept.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // As the file gives them back, so that the same document compares equal after a restart.
    kept.params = QJsonObject::fromVariantMap(params).toVariantMap();
    kept.total = total;
    kept.sent = QDateTime::currentDateTime();
    current().kept.append(kept);
    store();
    return kept;
}

QList<FiscalDocumentIds::Kept> FiscalDocumentIds::keptOf(int operation)
{
    QList<Kept> list;
    for (const Kept &each : std::as_const(current().kept)) {
        if (each.operation == operation)
            list.append(each);
    }
    return list;
}

QList<FiscalDocumentIds::Kept> FiscalDocumentIds::kept()
{
    return current().kept;
}

// When the id is not found, kept is left untouched.
bool FiscalDocumentIds::find(const QString &id, Kept &kept)
{
    for (const Kept &each : std::as_const(current().kept)) {
        if (each.id == id) {
            kept = each;
            return true;
        }
    }
    return false;
}

// An unknown id changes nothing and causes no write. Finishing the last id leaves the list empty,
// and write() then removes the file.
void FiscalDocumentIds::finish(const QString &id)
{
    QList<Kept> &list = current().kept;
    const qsizetype before = list.size();
    list.removeIf([&id](const Kept &each) { return each.id == id; });
    if (list.size() != before)
        store();
}

// Writes only when the mark changes, so repeating the call for the same id costs no disk access.
void FiscalDocumentIds::refuse(const QString &id)
{
    for (Kept &each : current().kept) {
        if (each.id == id && !each.refused) {
            each.refused = true;
            store();
            return;
        }
    }
}

// The params go through JSON as in open(), and the newest entry stands last, which learntLike
// relies on.
void FiscalDocumentIds::remember(const Learnt &learnt)
{
    Learnt each = learnt;
    each.params = QJsonObject::fromVariantMap(learnt.params).toVariantMap();
    current().learnt.append(each);
}

std::optional<FiscalDocumentIds::Learnt>
FiscalDocumentIds::learntLike(int operation, const QVariantMap &params, qint32 shift)
{
    const QList<Learnt> &list = current().learnt;
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (it->operation != operation || !sameParams(it->params, params))
            continue;
        // A negative shift means unknown and matches any. A document learnt in shift 12 is found
        // for 12 or -1 but not for 13, where the search goes on to older entries.
        if (it->shift < 0 || shift < 0 || it->shift == shift)
            return *it;
    }
    return std::nullopt;
}

bool FiscalDocumentIds::hasDamage()
{
    return current().damage.has_value();
}

// Handed out once; a record that is blocked stays blocked after its damage is taken.
std::optional<FiscalDocumentIds::Damage> FiscalDocumentIds::takeDamage()
{
    Record &record = current();
    std::optional<Damage> damage = record.damage;
    record.damage.reset();
    return damage;
}

// The next call reads the disk again. What was learnt, damage not yet taken and the blocked marks
// go as well, for every path.
void FiscalDocumentIds::dropLoaded()
{
    loaded().clear();
}

// True for the answers that do not settle whether the document was made, so its id has to stay
// kept. Any code not listed gives false, so a new code of this kind must be added here.
bool FiscalDocumentIds::leavesOutcomeOpen(const CoreApiResult &result)
{
    switch (qint32(result.result())) {
    case CoreApiConst::ErrServiceAccess:
    case CoreApiConst::ErrCashboxNotReady:
    case CoreApiConst::ErrAccessDenied:
    case CoreApiConst::ErrCoreServiceUnavailable:
    case CoreApiConst::ErrFsExchange:
    case CoreApiConst::ErrInternalStorage:
    case CoreApiConst::ErrHasNotPrintedDocument:
    case CoreApiConst::ErrNoLink:
        return true;
    default:
        return false;
    }
}
