// Storage status, exchange state and counters, and the refresh of the storage summary.
#include "data/coreregdata.h"
#include "fr/frwrapper.h"
#include "fs/fscounters.h"
#include "fs/fsfullstatus.h"
#include "utils/formatutils.h"

#include <QDebug>

namespace {

// Asks the storage for its status, versions, counters and exchange state, and gathers them into
// one summary. The small getters work alike: they reset the output, run one command and let the
// reply object parse the payload, with fromParsingRes turning the parse result into a reply code.
// readFullFsStatus calls them in a fixed order and skips parts the summary already holds, so
// repeated calls stay cheap. Later steps use facts stored by earlier ones, such as the
// registration count from the life time. The rules passed in decide which failures end the
// refresh.
const FsRwTimeout STATUS_TIMEOUT{2000, 1000};
const FsRwTimeout TRANSPORT_TIMEOUT{8000, 1000};
const FsRwTimeout COUNTERS_TIMEOUT{60000, 1000};
const quint16 TAG_CASHBOX_SERIAL = 1013;
// The preset for a day count that was not read; as a signed 32-bit number it is -1, which
// readFullFsStatus takes as unknown.
const quint32 NO_DAYS = 0xFFFFFFFFu;

} // namespace

fs::RepCode FsWrapper::getFsStatus(std::optional<FsStatus> &status)
{
    status.reset();
    FsRep rep;
    const fs::RepCode code = exec(FsReq(0x30), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFsStatus(status));
}

fs::RepCode FsWrapper::getFsNumber(QString &number)
{
    number.clear();
    FsRep rep;
    const fs::RepCode code = command(0x31, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFsNumber(number));
}

fs::RepCode FsWrapper::getFsLifeTime(std::optional<FsLifeTime> &lifeTime)
{
    lifeTime.reset();
    FsRep rep;
    const fs::RepCode code = command(0x32, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFsLifeTime(lifeTime));
}

fs::RepCode FsWrapper::getFsVersion(QString &version, bool &type)
{
    version.clear();
    // Preset to a release storage, so a failed read never makes the storage look like a debug one.
    type = true;
    FsRep rep;
    const fs::RepCode code = command(0x33, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFsVersion(version, type));
}

fs::RepCode FsWrapper::getErrorDump(QByteArray &dump)
{
    dump.clear();
    FsRep rep;
    const fs::RepCode code = command(0x35, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getData(dump));
}

fs::RepCode FsWrapper::getFfdVersions(quint8 &current, quint8 &supported)
{
    current = 0;
    supported = 0;
    FsRep rep;
    const fs::RepCode code = command(0x3A, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFfdVersions(current, supported));
}

fs::RepCode FsWrapper::getExpiredDays(quint32 &days, const QDateTime &dt)
{
    // Replaced only by a parsed reply, so a caller that ignores the code still cannot mistake a
    // failure for 0 days left.
    days = NO_DAYS;
    FsRep rep;
    const fs::RepCode code = command(0x3B, fs::toFsDateTime(dt), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getUInt16(days));
}

fs::RepCode FsWrapper::getMemResource(std::optional<FsMemResourceInfo> &info)
{
    info.reset();
    FsRep rep;
    const fs::RepCode code = command(0x3D, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getMemResource(info));
}

fs::RepCode FsWrapper::getFsRelease(QString &release)
{
    release.clear();
    FsRep rep;
    const fs::RepCode code = command(0x3F, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFsRelease(release));
}

fs::RepCode FsWrapper::getCycleStatus(std::optional<CycleStatus> &cycle)
{
    cycle.reset();
    FsRep rep;
    const fs::RepCode code = command(0x10, QByteArray(), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFsCycle(cycle));
}

fs::RepCode FsWrapper::getTransportState(std::optional<FsTransportState> &state)
{
    state.reset();
    FsRep rep;
    const fs::RepCode code = command(0x20, QByteArray(), rep, TRANSPORT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getTransportState(state));
}

fs::RepCode FsWrapper::setConnectionStatus(bool connected)
{
    return command(0x21, QByteArray(1, connected ? '\x01' : '\x00'), STATUS_TIMEOUT);
}

// Also serves readInBlocks as the cancel step of the OFD reading, through a member pointer, so its
// signature must stay without parameters.
fs::RepCode FsWrapper::cancelMessageReading()
{
    return command(0x24, QByteArray(), STATUS_TIMEOUT);
}

fs::RepCode FsWrapper::getCounters(quint8 type, FsCounters &counters)
{
    counters.clear();
    // The type is set before the command, so even a failed read leaves counters that tell which
    // kind was asked for.
    counters.setType(type);
    FsRep rep;
    const fs::RepCode code = command(0x36, QByteArray(1, char(type)), rep, COUNTERS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    // A payload that does not fit the requested type is reported as a bad reply, apart from the
    // storage's own error codes.
    return counters.setRawData(rep.data(), type) ? fs::REP_OK : fs::REP_BAD_REPLY;
}

// Fills only what is missing, unless the summary carries an error from before: then the steps down
// to the cycle are read again. The transport state, cashbox serial and notifications are read only
// when absent, with or without that error.
fs::RepCode FsWrapper::readFullFsStatus(FsFullStatus &status, fs::RegFlags flags,
                                        const RegistrationFlags1290 &flags1290,
                                        const FullStatusRules &rules)
{
    // Taken once at the start, so that one decision holds for all the steps of this call.
    const bool inError = status.hasError();
    // Leaves the recording of the error to the rules and hands the code on, so a step can stop
    // with a single return. Parts already stored by earlier steps stay in the summary.
    const auto stop = [&status, &rules](fs::RepCode code) {
        rules.recordError(status, code);
        return code;
    };
    // A step whose failure stops the read only under the strict rules.
    const auto stopIfStrict = [&rules, &stop](fs::RepCode code) {
        // Without the strict rules the code goes back to the caller but is not recorded in the
        // summary.
        return rules.everyFailureStops ? stop(code) : code;
    };
    // Holds the code of the latest command run. Outside the strict rules it is also the final
    // result, so a tolerated failure is returned if no later step overwrites it. When nothing had
    // to be read it stays REP_OK.
    fs::RepCode last = fs::REP_OK;

    if (status.serial().isEmpty() || inError) {
        QString number;
        last = getFsNumber(number);
        qWarning().noquote() << "Storage number" << Qt::hex << last << Qt::dec << number;
        if (last != fs::REP_OK)
            return stop(last);
        status.setSerial(number);
    }

    // A supported version of 0 means not read yet, since the summary has no separate flag for it.
    if (status.supportedFfd() == 0 || inError) {
        quint8 current = 0;
        quint8 supported = 0;
        last = getFfdVersions(current, supported);
        qWarning().noquote() << "Storage FFD versions" << Qt::hex << last << Qt::dec
                             << CoreRegData::ffdText(current) << CoreRegData::ffdText(supported);
        if (last != fs::REP_OK)
            return stop(last);
        status.setCurrentFfd(current);
        status.setSupportedFfd(supported);
    }

    if (!status.hasStatus() || inError) {
        std::optional<FsStatus> fsStatus;
        last = getFsStatus(fsStatus);
        qWarning().noquote() << "Storage status" << Qt::hex << last << Qt::dec
                             << (fsStatus.has_value() ? "true" : "false");
        if (last != fs::REP_OK)
            return stop(last);
        status.setStatus(fsStatus);
    }

    if (!status.hasLifeTime() || inError) {
        std::optional<FsLifeTime> lifeTime;
        last = getFsLifeTime(lifeTime);
        if (last != fs::REP_OK)
            return stop(last);
        status.setLifeTime(lifeTime);
    }
    // A negative count marks the days as unknown. It is checked after the life time has been
    // stored, so a fresh life time without a day count gets one in the same call.
    if ((status.hasLifeTime() && status.lifeTime().expiredDays() < 0) || inError) {
        quint32 days = NO_DAYS;
        last = getExpiredDays(days, QDateTime::currentDateTime());
        FsLifeTime lifeTime = status.lifeTime();
        // A failure stores -1 and the refresh goes on, so the next call asks again. A count of 0
        // is a real answer and is not asked for again.
        lifeTime.setExpiredDays(last == fs::REP_OK ? qint32(days) : -1);
        status.setLifeTime(std::optional<FsLifeTime>(lifeTime));
    }

    // Without a version or a release the summary is of no use; under the daemon's rules the
    // stored error stays.
    if (status.version().isEmpty() || inError) {
        QString version;
        bool type = true;
        last = getFsVersion(version, type);
        if (last != fs::REP_OK)
            return stopIfStrict(last);
        status.setVersion(version);
        // A type byte of 0 marks a debug storage, the one a storage clean may wipe.
        status.setIsRelease(type);
    }

    if (status.release().isEmpty() || inError) {
        QString release;
        last = getFsRelease(release);
        if (last != fs::REP_OK)
            return stopIfStrict(last);
        status.setRelease(release);
    }

    if (!status.hasMemResource() || inError) {
        std::optional<FsMemResourceInfo> info;
        last = getMemResource(info);
        if (last != fs::REP_OK)
            return stop(last);
        status.setMemResource(info);
    }

    if (!status.hasCycle() || inError) {
        std::optional<CycleStatus> cycle;
        last = getCycleStatus(cycle);
        if (last != fs::REP_OK)
            return stop(last);
        status.setCycle(cycle);
        // The dates are looked at only when the cycle itself has just been read, and an open date
        // already present saves the extra reading.
        if (!status.cycleOpenDt().isValid()) {
            QDateTime open;
            QDateTime close;
            last = readCycleDts(open, close);
            // Outside the strict rules missing dates are tolerated: both stay as they were and the
            // refresh goes on.
            if (last != fs::REP_OK && rules.everyFailureStops)
                return stop(last);
            if (last == fs::REP_OK) {
                status.setCycleOpenDt(open);
                status.setCycleCloseDt(close);
            }
        }
    }

    // Only a fiscalized storage is asked. This relies on the status step above having run or its
    // result being present.
    if (status.isFiscalized() && !status.hasTransport()) {
        std::optional<FsTransportState> transport;
        last = getTransportState(transport);
        if (last != fs::REP_OK)
            return stop(last);
        status.setTransport(transport);
    }

    if (status.cashboxSerial().isEmpty() && status.isFiscalized()) {
        Tlv tlv;
        // The count of registrations serves as the number of the latest one: with 3 registrations
        // the serial is taken from the third. The life time must therefore be in the summary
        // before this step.
        last = readRegParam(quint8(status.lifeTime().regsCount()), TAG_CASHBOX_SERIAL, tlv);
        if (last != fs::REP_OK && rules.everyFailureStops)
            return stop(last);
        // After a tolerated failure the serial stays empty, which makes the next call try again.
        // Trimming removes the blanks around the stored text.
        if (last == fs::REP_OK)
            status.setCashboxSerial(tlv.toString().trimmed());
    }

    // The registration's facts are the caller's: the flags it passes decide alone.
    if (!status.hasNotifications() && status.isFiscalized() && !flags.testFlag(fs::RegFlag::Offline)
        && flags1290.getLabledProducts()) {
        std::optional<FsNotificationsState> notifications;
        last = getNotificationsState(notifications);
        if (last != fs::REP_OK)
            return stop(last);
        status.setNotifications(notifications);
    }

    // Reached only when no step has stopped the refresh. Clearing the error lets the next call
    // return to reading just the missing parts.
    status.setError(fs::RepCode(fs::REP_OK));
    // Under the strict rules only the expiry days may have failed, and they stop nothing.
    return rules.everyFailureStops ? fs::RepCode(fs::REP_OK) : last;
}
