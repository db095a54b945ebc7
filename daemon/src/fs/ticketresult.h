#ifndef TICKETRESULT_H
#define TICKETRESULT_H

#include <QVariantMap>

#include "fs/tlv.h"

// What the fiscal storage said about a server's ticket handed to it: its own code when it
// refused an operator's ticket, the operator's code and message record of an accepted one (the
// marking service's code when it refused that ticket), and the records of a marking service's
// answer.
class TicketResult
{
public:
    TicketResult();
    // The defaults, then parseMap.
    explicit TicketResult(const QVariantMap &map);
    TicketResult(const TicketResult &other) = default;
    TicketResult(TicketResult &&other) noexcept = default;
    TicketResult &operator=(const TicketResult &other) = default;
    TicketResult &operator=(TicketResult &&other) noexcept = default;
    ~TicketResult() = default;

    bool operator==(const TicketResult &other) const;
    bool operator!=(const TicketResult &other) const { return !(*this == other); }

    quint8 fsCode() const { return fsCode_; }
    void setFsCode(quint8 code) { fsCode_ = code; }
    quint8 ofdCode() const { return ofdCode_; }
    void setOfdCode(quint8 code) { ofdCode_ = code; }
    const Tlv &ofdMessage() const { return ofdMessage_; }
    void setOfdMessage(const Tlv &message) { ofdMessage_ = message; }
    const Tlv::Stlv &oismProps() const { return oismProps_; }
    void setOismProps(const Tlv::Stlv &props) { oismProps_ = props; }

    // "fsCode" and "ofdCode" always; "ofdMessage" (the record's raw form as hex) only for a
    // valid record; "oismProps" ({"tag", "value" as hex} per record) only when there are any.
    QVariantMap toMap() const;
    // Overwrites every field: absent keys give 0, an empty record and an empty list; a
    // malformed "ofdMessage" leaves the record empty.
    void parseMap(const QVariantMap &map);

private:
    quint8 fsCode_ = 0;
    quint8 ofdCode_ = 0;
    Tlv ofdMessage_;
    Tlv::Stlv oismProps_;
};

#endif // TICKETRESULT_H
