#ifndef FSTRANSPORTSTATE_H
#define FSTRANSPORTSTATE_H

#include <QDateTime>
#include <QVariantMap>

// The fiscal storage's exchange state with the fiscal data operator (command 0x20): the status
// flags, whether reading a message for the operator has begun, and the documents not yet sent.
class FsTransportState
{
public:
    // Status bits.
    static constexpr quint32 STATUS_CONNECTED = 0x01;
    static constexpr quint32 STATUS_HAS_MESSAGE_FOR_OFD = 0x02;

    FsTransportState();
    explicit FsTransportState(const QVariantMap &map);
    FsTransportState(const FsTransportState &other) = default;
    FsTransportState(FsTransportState &&other) noexcept = default;
    FsTransportState &operator=(const FsTransportState &other) = default;
    FsTransportState &operator=(FsTransportState &&other) noexcept = default;
    ~FsTransportState() = default;

    bool operator==(const FsTransportState &other) const;
    bool operator!=(const FsTransportState &other) const { return !(*this == other); }

    const quint32 &status() const { return status_; }
    void setStatus(const quint32 &status) { status_ = status; }
    quint8 ofdMessageReading() const { return ofdMessageReading_; }
    void setOfdMessageReading(quint8 ofdMessageReading) { ofdMessageReading_ = ofdMessageReading; }
    quint16 messagesCount() const { return messagesCount_; }
    void setMessagesCount(quint16 messagesCount) { messagesCount_ = messagesCount; }
    quint32 firstDocNumber() const { return firstDocNumber_; }
    void setFirstDocNumber(quint32 firstDocNumber) { firstDocNumber_ = firstDocNumber; }
    const QDateTime &firstDocDt() const { return firstDocDt_; }
    void setFirstDocDt(const QDateTime &firstDocDt) { firstDocDt_ = firstDocDt; }

    // The transport connection to the operator is up.
    bool isConnected() const;
    // The storage holds a message for the operator.
    bool hasMessageForOfd() const;

    // All five keys; an invalid date-time as an empty text.
    QVariantMap toMap() const;
    // All five keys; the reading flag as a boolean, an invalid date-time as null.
    QVariantMap toExternalMap() const;
    void parseMap(const QVariantMap &map);

private:
    quint32 status_ = 0;
    quint8 ofdMessageReading_ = 0;
    quint16 messagesCount_ = 0;
    quint32 firstDocNumber_ = 0;
    QDateTime firstDocDt_;
};

#endif // FSTRANSPORTSTATE_H
