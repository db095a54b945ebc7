#ifndef FRMSG_H
#define FRMSG_H

#include "fs/cyclestatus.h"
#include "fs/fslifetime.h"
#include "fs/fsmemresourceinfo.h"
#include "fs/fsrepcode.h"
#include "fs/fsstatus.h"
#include "fs/fstransportstate.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace fs {

// The outcome of parsing a reply frame or its payload.
enum RepParsingRes : quint8 {
    RepParsingOk = 0,
    RepParsingBadStart = 1,
    RepParsingTooShort = 2,
    RepParsingBadLength = 3,
    RepParsingBadCrc = 4,
    RepParsingBadContent = 5,
    RepParsingNone = 0xFF
};

// The storage's date forms: 5 bytes (year - 2000, month, day, hour, minute) and 3 bytes
// (year - 2000, month, day). Dates up to the year 2000 have no form and give empty arrays.
QByteArray toFsDateTime(const QDateTime &dt);
QDateTime fromFsDateTime(const QByteArray &data);
QByteArray toFsDate(const QDate &date, bool asDateTime = false);
QDate fromFsDate(const QByteArray &data);

} // namespace fs

// One frame of the serial protocol: 0x04, length (data + 6), code, id, data, CRC-16, all
// little-endian. Copy construction drops the id; assignment keeps it.
class FsMsg
{
public:
    // The largest data that still fits the 16-bit length field.
    static constexpr int MAX_DATA_SIZE = 0xFFFF - 6;
    static constexpr int HEADER_SIZE = 9;
    static constexpr int FRAME_OVERHEAD = 11;
    static constexpr char START_BYTE = 0x04;

    FsMsg(quint16 code = 0x7F, const QByteArray &data = QByteArray());
    FsMsg(const FsMsg &other);
    FsMsg(FsMsg &&other) noexcept;
    FsMsg &operator=(const FsMsg &other);
    FsMsg &operator=(FsMsg &&other) noexcept;

    virtual bool isValid() const = 0;
    // The raw frame; empty when the data does not fit the length field.
    virtual QByteArray toRawData() const;
    virtual fs::RepParsingRes setRawData(const QByteArray &raw);
    virtual ~FsMsg();
    virtual bool hasData() const;

    quint16 code() const { return code_; }
    quint32 id() const { return id_; }
    QByteArray data() const { return data_; }

    // Stamps the message with the low 32 bits of the current time in ms and returns it; an id
    // that would repeat the last one given (same millisecond) is the last one plus 1.
    quint32 generateId();
    // The same at the time given (ms since the epoch): the clock the ids follow. Shares the
    // last id given with generateId().
    quint32 generateId(qint64 msecsSinceEpoch);
    // How far ids of a burst within a millisecond may run ahead of the clock; a last id
    // further ahead (the clock was set back) is left for the clock's value.
    static constexpr quint32 MAX_ID_LEAD_MS = 1000;

    bool operator==(const FsMsg &other) const;
    bool operator!=(const FsMsg &other) const { return !(*this == other); }

protected:
    static constexpr quint64 ID_GIVEN = quint64(1) << 32;

    quint16 code_;
    quint32 id_;
    QByteArray data_;
};

// A request to the register. The expected reply length is informative only: it follows the
// command code and travels with copies.
class FsReq : public FsMsg
{
public:
    FsReq();
    explicit FsReq(quint16 code);
    FsReq(quint16 code, const QByteArray &data);
    // The registration start 0xA2: cashier, password, report kind, version, print flag.
    FsReq(quint8 reportKind, quint8 version, quint8 print, quint8 cashier, quint32 password);
    FsReq(const FsReq &other);
    FsReq &operator=(const FsReq &other);
    FsReq &operator=(FsReq &&other) noexcept;
    ~FsReq() override;

    bool isValid() const override;
    quint16 expectedLen() const { return expectedLen_; }

    static quint16 expectedLenFor(quint16 code);

    bool operator==(const FsReq &other) const;
    bool operator!=(const FsReq &other) const { return !(*this == other); }

private:
    quint16 expectedLen_;
};

// A reply of the register, with the result of parsing its raw frame (0xFF until parsed) and
// the decoders of its payload. Every decoder empties its outputs, returns the parse result
// when that is not 0, and 3 when the payload has the wrong size.
class FsRep : public FsMsg
{
public:
    FsRep();
    explicit FsRep(const QByteArray &raw);
    FsRep(const FsRep &other);
    FsRep &operator=(const FsRep &other);
    FsRep &operator=(FsRep &&other) noexcept;
    ~FsRep() override;

    bool isValid() const override;
    fs::RepParsingRes setRawData(const QByteArray &raw) override;

    fs::RepParsingRes parsingRes() const { return parsingRes_; }
    fs::RepCode repCode() const { return code_; }
    void setRepCode(fs::RepCode code) { code_ = code; }
    QString errorText() const;

    fs::RepParsingRes getFsStatus(std::optional<FsStatus> &status) const;
    fs::RepParsingRes getFsNumber(QString &number) const;
    fs::RepParsingRes getFsLifeTime(std::optional<FsLifeTime> &lifeTime) const;
    fs::RepParsingRes getFsVersion(QString &version, bool &type) const;
    fs::RepParsingRes getData(QByteArray &data) const;
    fs::RepParsingRes getFfdVersions(quint8 &first, quint8 &second) const;
    fs::RepParsingRes getUInt16(quint32 &value) const;
    fs::RepParsingRes getMemResource(std::optional<FsMemResourceInfo> &info) const;
    fs::RepParsingRes getFsCycle(std::optional<CycleStatus> &cycle) const;
    fs::RepParsingRes getTransportState(std::optional<FsTransportState> &state) const;
    fs::RepParsingRes getDocResult(qint32 &docNumber, quint32 &fiscalCode) const;
    fs::RepParsingRes getFsRelease(QString &release) const;

    bool operator==(const FsRep &other) const;
    bool operator!=(const FsRep &other) const { return !(*this == other); }

private:
    // The common first two steps of every decoder: the parse result, then the size rule.
    fs::RepParsingRes precheck(int minSize, bool exact) const;

    fs::RepParsingRes parsingRes_;
};

Q_DECLARE_METATYPE(FsReq)
Q_DECLARE_METATYPE(FsRep)

#endif // FRMSG_H
