/*
 * Keeps the last known state of the fiscal storage and converts it to a stored map, an external
 * map and an HTML table. The records are optional, so a part that was not read stays distinct from
 * one holding default values; the getters hide that difference and the has... methods show it.
 * Questions about fiscalisation, the closed archive and the open shift are answered from the
 * status record, not from the cycle record. The stored map leaves out absent parts so that
 * parseMap can restore their absence, while the external map keeps its set of keys fixed.
 */
#include "fs/fsfullstatus.h"

#include "data/coreapiresult.h"
#include "data/coreregdata.h"
#include "data/fdfnames.h"
#include "fs/statushtml.h"
#include "utils/formatutils.h"

using namespace statushtml;

namespace {

const QString KEY_STATUS = QStringLiteral("status");
const QString KEY_LIFE_TIME = QStringLiteral("lifeTime");
const QString KEY_VERSION = QStringLiteral("version");
const QString KEY_IS_DEBUG = QStringLiteral("isDebug");
const QString KEY_RELEASE = QStringLiteral("release");
const QString KEY_SERIAL = QStringLiteral("serial");
const QString KEY_CURRENT_FFD = QStringLiteral("currentFfd");
const QString KEY_SUPPORTED_FFD = QStringLiteral("supportedFfd");
const QString KEY_MEM_RESOURCE = QStringLiteral("memResource");
const QString KEY_CYCLE = QStringLiteral("cycle");
const QString KEY_TRANSPORT = QStringLiteral("transport");
const QString KEY_NOTIFICATIONS = QStringLiteral("notifications");
const QString KEY_CASHBOX_SERIAL = QStringLiteral("cashboxSerial");
const QString KEY_ERROR = QStringLiteral("error");
const QString KEY_CYCLE_OPEN_DT = QStringLiteral("cycleOpenDt");
const QString KEY_CYCLE_CLOSE_DT = QStringLiteral("cycleCloseDt");
const QString KEY_AVAILABLE_DOCS = QStringLiteral("availableDocs");
const QString KEY_FREE_BUF_SIZE = QStringLiteral("freeBufSize");
const QString KEY_LABEL_BUF_FREE = QStringLiteral("labelBufFree");
const QString KEY_RECEIPT = QStringLiteral("receipt");
const QString KEY_CYCLE_IS_OPEN = QStringLiteral("cycleIsOpen");

// Used for the HTML table only; the maps carry times as ISO text.
const QString DATE_TIME_FORMAT = QStringLiteral("dd.MM.yyyy hh:mm");

// The FFD codes a map may set.
quint8 knownFfd(int value)
{
    const quint8 code = quint8(value);
    switch (code) {
    case CoreRegData::Ffd105:
    case CoreRegData::Ffd11:
    case CoreRegData::Ffd12:
        return code;
    default:
        // A code such as 2 ends here and becomes 0, meaning no version, so later code need not
        // handle unknown codes from a map.
        return 0;
    }
}

// An empty text becomes an invalid QVariant, so the external map keeps the key but shows null
// instead of an empty string.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant dtOrNull(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(FormatUtils::dtToFullIsoStr(dt)) : QVariant();
}

// Code 0 means that no version is known and gives null, so ffdText is asked only for a code that
// was set.
QVariant ffdOrNull(quint8 code)
{
    return code == 0 ? QVariant() : QVariant(CoreRegData::ffdText(code));
}

// A part of the map: the record built from the nested map when the key is present.
template<typename T>
std::optional<T> partOf(const QVariantMap &map, const QString &key)
{
    // Presence is decided by the key and not by its value: a key with a null or empty value still
    // gives a present record, built from an empty map.
    if (!map.contains(key))
        return std::nullopt;
    return T(map.value(key).toMap());
}

} // namespace

FsFullStatus::FsFullStatus() = default;

FsFullStatus::FsFullStatus(const QVariantMap &map)
{
    parseMap(map);
}

bool FsFullStatus::operator==(const FsFullStatus &other) const
{
    // std::optional compares presence first, then the records.
    return status_ == other.status_ && lifeTime_ == other.lifeTime_ && version_ == other.version_
           && isRelease_ == other.isRelease_ && release_ == other.release_
           && serial_ == other.serial_ && currentFfd_ == other.currentFfd_
           && supportedFfd_ == other.supportedFfd_ && memResource_ == other.memResource_
           && cycle_ == other.cycle_ && transport_ == other.transport_
           && notifications_ == other.notifications_ && cashboxSerial_ == other.cashboxSerial_
           && cycleOpenDt_ == other.cycleOpenDt_ && cycleCloseDt_ == other.cycleCloseDt_
           && error_ == other.error_;
}

bool FsFullStatus::isFiscalized() const
{
    // The optional is tested before it is dereferenced. Phase 3 counts as fiscalised with the
    // archive still open; from phase 4 on archiveIsClosed is true as well.
    return status_ && status_->isValid() && status_->phase() > 2;
}

bool FsFullStatus::archiveIsClosed() const
{
    return status_ && status_->isValid() && status_->phase() > 3;
}

bool FsFullStatus::cycleIsOpen() const
{
    // The shift flag comes from the status record, so the answer is false without a status even
    // when a cycle record is present.
    return status_ && status_->isValid() && status_->cycleIsOpen();
}

bool FsFullStatus::cycleIsOver() const
{
    // A null opening time gives 0 seconds.
    return cycleIsOpen() && cycleOpenDt_.secsTo(QDateTime::currentDateTime()) > CYCLE_MAX_SECS;
}

FsStatus FsFullStatus::status() const
{
    // The caller gets a copy, and a default record looks the same whether it was stored or stands
    // for an absent one; hasStatus tells them apart.
    return status_.value_or(FsStatus());
}

FsLifeTime FsFullStatus::lifeTime() const
{
    return lifeTime_.value_or(FsLifeTime());
}

FsMemResourceInfo FsFullStatus::memResource() const
{
    return memResource_.value_or(FsMemResourceInfo());
}

CycleStatus FsFullStatus::cycle() const
{
    return cycle_.value_or(CycleStatus());
}

FsTransportState FsFullStatus::transport() const
{
    return transport_.value_or(FsTransportState());
}

FsNotificationsState FsFullStatus::notifications() const
{
    return notifications_.value_or(FsNotificationsState());
}

QString FsFullStatus::serial() const
{
    if (!serial_.isEmpty())
        return serial_;
    // The fallback is worked out on each call and never stored in serial_, so toMap writes
    // "serial" only when the number was set explicitly.
    return status_ ? status_->serial() : QString();
}

void FsFullStatus::setStatus(const FsStatus &status)
{
    // An incomplete record also drops the earlier one, so an old status is not mistaken for the
    // result of the new reading. The overload taking std::optional stores its argument without
    // this test.
    if (status.isComplete())
        status_ = status;
    else
        status_.reset();
}

void FsFullStatus::setLifeTime(const FsLifeTime &lifeTime)
{
    // An invalid record erases the earlier lifetime instead of leaving it in place.
    if (lifeTime.isValid())
        lifeTime_ = lifeTime;
    else
        lifeTime_.reset();
}

void FsFullStatus::setCycle(const CycleStatus &cycle)
{
    cycle_.reset();
    // Number 0 is accepted and a negative one leaves the part absent, because the old record has
    // already been dropped.
    if (cycle.cycle() >= 0)
        cycle_ = cycle;
}

void FsFullStatus::setError(const CoreApiConst::ErrorCode &error)
{
    error_ = int(error);
}

void FsFullStatus::setError(fs::RepCode code)
{
    // The reply code is translated first, so both setters leave a CoreApiConst code in error_,
    // which is what toHtml later turns into text.
    error_ = int(CoreApiConst::fromRepCode(code));
}

void FsFullStatus::reset(int mask)
{
    // The bits are tested independently, so they can be combined: 0x003 drops the status and the
    // lifetime and leaves the rest alone.
    if (mask & RESET_STATUS)
        status_.reset();
    if (mask & RESET_LIFE_TIME)
        lifeTime_.reset();
    if (mask & RESET_VERSION) {
        version_.clear();
        // Release is the default, so a storage whose version is unknown is not marked as a debug
        // one.
        isRelease_ = true;
    }
    if (mask & RESET_RELEASE)
        release_.clear();
    // One bit clears both numbers, the storage's own and that of the register.
    if (mask & RESET_SERIALS) {
        serial_.clear();
        cashboxSerial_.clear();
    }
    if (mask & RESET_FFD) {
        currentFfd_ = 0;
        supportedFfd_ = 0;
    }
    if (mask & RESET_MEM_RESOURCE)
        memResource_.reset();
    if (mask & RESET_CYCLE)
        cycle_.reset();
    // The error returns to the empty-status code and not to 0, so hasError stays true after this
    // reset until a zero code is set.
    if (mask & RESET_ERROR)
        error_ = CoreApiConst::ErrEmptyFsStatus;
    if (mask & RESET_TRANSPORT)
        transport_.reset();
    if (mask & RESET_CYCLE_DTS) {
        cycleOpenDt_ = QDateTime();
        cycleCloseDt_ = QDateTime();
    }
    if (mask & RESET_NOTIFICATIONS)
        notifications_.reset();
}

QVariantMap FsFullStatus::toMap() const
{
    QVariantMap map;
    if (status_)
        map.insert(KEY_STATUS, status_->toMap());
    if (lifeTime_)
        map.insert(KEY_LIFE_TIME, lifeTime_->toMap());
    // The debug mark is written only together with a version. When it is missing, parseMap falls
    // back to release, so a debug mark without a version is not carried over.
    if (!version_.isEmpty()) {
        map.insert(KEY_VERSION, version_);
        map.insert(KEY_IS_DEBUG, isRelease_ ? 0 : 1);
    }
    if (!release_.isEmpty())
        map.insert(KEY_RELEASE, release_);
    if (!serial_.isEmpty())
        map.insert(KEY_SERIAL, serial_);
    // Both FFD codes are written even when they are 0, unlike the texts and records around them.
    map.insert(KEY_CURRENT_FFD, int(currentFfd_));
    map.insert(KEY_SUPPORTED_FFD, int(supportedFfd_));
    if (memResource_)
        map.insert(KEY_MEM_RESOURCE, memResource_->toMap());
    if (cycle_)
        map.insert(KEY_CYCLE, cycle_->toMap());
    if (transport_)
        map.insert(KEY_TRANSPORT, transport_->toMap());
    if (notifications_)
        map.insert(KEY_NOTIFICATIONS, notifications_->toMap());
    if (!cashboxSerial_.isEmpty())
        map.insert(KEY_CASHBOX_SERIAL, cashboxSerial_);
    // Zero is left out, and parseMap reads a missing key as 0, so a state without an error
    // survives the round trip.
    if (error_ != 0)
        map.insert(KEY_ERROR, error_);
    if (cycleOpenDt_.isValid())
        map.insert(KEY_CYCLE_OPEN_DT, FormatUtils::dtToFullIsoStr(cycleOpenDt_));
    if (cycleCloseDt_.isValid())
        map.insert(KEY_CYCLE_CLOSE_DT, FormatUtils::dtToFullIsoStr(cycleCloseDt_));
    return map;
}

QVariantMap FsFullStatus::toExternalMap() const
{
    // The number is tested again here because parseMap and the optional overload of setCycle can
    // store a cycle with a negative number. Such a cycle makes both "cycle" and "receipt" null.
    const bool hasCycleNumber = cycle_ && cycle_->cycle() >= 0;
    // A negative value is treated as unknown and shown as null, while 0 is a real value and is
    // shown.
    const bool hasLabelBuf = memResource_ && memResource_->labelBufFree() >= 0;
    // The status and the lifetime go through the getters, so when absent they appear as the
    // external map of a default record. The transport and notification parts become null instead.
    return {
        {KEY_STATUS, status().toExternalMap()},
        {KEY_LIFE_TIME, lifeTime().toExternalMap()},
        {KEY_VERSION, textOrNull(version_)},
        {KEY_IS_DEBUG, version_.isEmpty() ? QVariant() : QVariant(!isRelease_)},
        {KEY_RELEASE, textOrNull(release_)},
        {KEY_CURRENT_FFD, ffdOrNull(currentFfd_)},
        {KEY_SUPPORTED_FFD, ffdOrNull(supportedFfd_)},
        {KEY_AVAILABLE_DOCS, memResource_ ? QVariant(memResource_->availableDocs()) : QVariant()},
        {KEY_FREE_BUF_SIZE, memResource_ ? QVariant(memResource_->freeBufSize()) : QVariant()},
        {KEY_LABEL_BUF_FREE, hasLabelBuf ? QVariant(memResource_->labelBufFree()) : QVariant()},
        {KEY_CYCLE, hasCycleNumber ? QVariant(cycle_->cycle()) : QVariant()},
        {KEY_TRANSPORT, transport_ ? QVariant(transport_->toExternalMap()) : QVariant()},
        {KEY_NOTIFICATIONS,
         notifications_ ? QVariant(notifications_->toExternalMap()) : QVariant()},
        {KEY_RECEIPT, hasCycleNumber ? QVariant(cycle_->receipt()) : QVariant()},
        {KEY_ERROR, error_ != 0 ? QVariant(error_) : QVariant()},
        {KEY_CYCLE_IS_OPEN, cycleIsOpen()},
        {KEY_CYCLE_OPEN_DT, dtOrNull(cycleOpenDt_)},
        {KEY_CYCLE_CLOSE_DT, dtOrNull(cycleCloseDt_)},
    };
}

void FsFullStatus::parseMap(const QVariantMap &map)
{
    // The reset has to come first: the version and release are assigned only when their keys
    // exist, and otherwise they would keep the values of the previous state.
    reset(RESET_ALL);
    // The parts are taken as the map gives them, without the tests of the setters.
    status_ = partOf<FsStatus>(map, KEY_STATUS);
    lifeTime_ = partOf<FsLifeTime>(map, KEY_LIFE_TIME);
    if (map.contains(KEY_VERSION))
        version_ = map.value(KEY_VERSION).toString().trimmed();
    // A missing key means a release storage, and any number other than 0 means a debug one.
    isRelease_ = !map.contains(KEY_IS_DEBUG) || map.value(KEY_IS_DEBUG).toInt() == 0;
    if (map.contains(KEY_RELEASE))
        release_ = map.value(KEY_RELEASE).toString().trimmed();
    // A missing key reads as 0 and so leaves the version unset.
    currentFfd_ = knownFfd(map.value(KEY_CURRENT_FFD).toInt());
    supportedFfd_ = knownFfd(map.value(KEY_SUPPORTED_FFD).toInt());
    memResource_ = partOf<FsMemResourceInfo>(map, KEY_MEM_RESOURCE);
    cycle_ = partOf<CycleStatus>(map, KEY_CYCLE);
    transport_ = partOf<FsTransportState>(map, KEY_TRANSPORT);
    notifications_ = partOf<FsNotificationsState>(map, KEY_NOTIFICATIONS);
    cashboxSerial_ = map.value(KEY_CASHBOX_SERIAL).toString().trimmed();
    // A missing key replaces the empty-status code that the reset has just set with 0. A state
    // parsed from an empty map therefore has no error, unlike a newly constructed one.
    error_ = map.value(KEY_ERROR).toInt();
    cycleOpenDt_ = FormatUtils::strToDt(map.value(KEY_CYCLE_OPEN_DT).toString());
    cycleCloseDt_ = FormatUtils::strToDt(map.value(KEY_CYCLE_CLOSE_DT).toString());
}

QStringList FsFullStatus::toHtml() const
{
    // These rows appear even when nothing has been read yet. The storage's texts are escaped so
    // that characters such as "<" or "&" in them cannot break the markup, and a version not marked
    // as release gets a suffix.
    QStringList html{
        STORAGE_TITLE,
        TABLE_HEAD,
        row(QStringLiteral("ФН:"), status().serial().toHtmlEscaped()),
        row(QStringLiteral("Версия:"),
            version_.toHtmlEscaped() + (isRelease_ ? QString() : QStringLiteral(" (МГМ)"))),
        row(QStringLiteral("Исполнение:"), release_.toHtmlEscaped()),
        row(QStringLiteral("Поддерживает ФФД:"), CoreRegData::ffdText(supportedFfd_)),
    };

    if (status_)
        html << SPACER_ROW << statusRows(*status_);

    // The sections of a storage at work.
    if (isFiscalized()) {
        // Each section is tested on its own, so a part that was not read leaves no row and no
        // spacer behind.
        if (lifeTime_) {
            html << SPACER_ROW
                 << row(QStringLiteral("ФН действ. до"),
                        QStringLiteral("%1 (%2 дней)")
                            .arg(lifeTime_->expiredDt().toString(QStringLiteral("dd.MM.yyyy")),
                                 QString::number(lifeTime_->expiredDays())))
                 << row(QStringLiteral("Регистраций:"), QString::number(lifeTime_->regsCount()))
                 << row(QStringLiteral("Доступно:"), QString::number(lifeTime_->availableRegs()));
        }
        if (memResource_) {
            html << SPACER_ROW
                 << row(QStringLiteral("Доступно документов:"),
                        QString::number(memResource_->availableDocs()))
                 << row(QStringLiteral("Ресурс 30-дн. хранения:"),
                        QStringLiteral("%1 Кб").arg(memResource_->freeBufSize()))
                 << row(QStringLiteral("Ресурс уведомлений:"),
                        QStringLiteral("%1%").arg(memResource_->labelBufFree()));
        }
        // The condition is stricter than in setCycle: number 0 is kept in the state, but there is
        // no shift to show for it.
        if (cycle_ && cycle_->cycle() > 0) {
            html << SPACER_ROW << row(QStringLiteral("Смена:"), QString::number(cycle_->cycle()))
                 << row(QStringLiteral("Открыта:"), cycleOpenDt_.toString(DATE_TIME_FORMAT));
            // The closing time is shown only once the status says that the shift is not open,
            // since an open shift has no closing time of its own.
            if (!cycleIsOpen())
                html << row(QStringLiteral("Закрыта:"), cycleCloseDt_.toString(DATE_TIME_FORMAT));
        }
        if (transport_) {
            html << SPACER_ROW
                 << row(QStringLiteral("Не отправлено документов:"),
                        QString::number(transport_->messagesCount()));
            // The first document's number and date have a meaning only while something is unsent,
            // so a count of 0 gives just the count row.
            if (transport_->messagesCount() != 0)
                html << row(QStringLiteral("С ФД:"), QString::number(transport_->firstDocNumber()))
                     << row(QStringLiteral("От:"),
                            transport_->firstDocDt().toString(DATE_TIME_FORMAT));
        }
        if (notifications_) {
            html << SPACER_ROW
                 << row(QStringLiteral("Не отправлено уведомлений:"),
                        QString::number(notifications_->notSendedCount()));
            // Same rule as for the documents: the first notification is described only when at
            // least one is waiting.
            if (notifications_->notSendedCount() != 0)
                html << row(QStringLiteral("С №:"),
                            QString::number(notifications_->firstNotification()))
                     << row(QStringLiteral("От:"),
                            notifications_->firstNotificationDt().toString(DATE_TIME_FORMAT));
        }
    }

    // This stands outside the fiscalised branch so that a failed reading is reported in any phase,
    // even with no status at all. A newly constructed state shows this row too, since its error is
    // the empty-status code.
    if (error_ != 0)
        html << QStringLiteral("<tr><td><font color=\"red\">Ошибка получения статуса:</font></td>"
                               "<td align=\"right\"><font color=\"red\">%1</font></td></tr>")
                    .arg(CoreApiResult::errorText(CoreApiConst::ErrorCode(error_)));
    // Added on every path, because the table was opened with the first rows regardless of the
    // sections that followed.
    html << TABLE_END;
    return html;
}
