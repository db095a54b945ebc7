#ifndef OFDFSCMD_H
#define OFDFSCMD_H

#include <QByteArray>
#include <QVariantMap>

#include "data/coretransaction.h"

// A request of an exchange thread to the fiscal storage, carried to the register thread as the
// parameters of one transaction with operation 0x200F.
//
// Types: 1 read the exchange state with the operator; 2 tell the storage whether the operator's
// server is connected ("connected"); 3 read the next message for the operator; 4 cancel that
// reading; 5 hand the operator's ticket to the storage ("ticket"); 6 read the next marking
// notification; 7 cancel that reading; 8 hand the marking service's ticket to the storage
// ("ticket"). Any other type is invalid.
class OfdFsCmd
{
public:
    enum Type : quint8 {
        TYPE_TRANSPORT_STATE = 1,
        TYPE_SET_CONNECTED = 2,
        TYPE_READ_OFD_MESSAGE = 3,
        TYPE_CANCEL_OFD_MESSAGE = 4,
        TYPE_OFD_TICKET = 5,
        TYPE_READ_OISM_MESSAGE = 6,
        TYPE_CANCEL_OISM_MESSAGE = 7,
        TYPE_OISM_TICKET = 8
    };

    OfdFsCmd();
    explicit OfdFsCmd(quint8 type);
    // Type 0 and no params, then parseMap.
    explicit OfdFsCmd(const QVariantMap &map);
    OfdFsCmd(const OfdFsCmd &other) = default;
    OfdFsCmd(OfdFsCmd &&other) noexcept = default;
    OfdFsCmd &operator=(const OfdFsCmd &other) = default;
    OfdFsCmd &operator=(OfdFsCmd &&other) noexcept = default;
    ~OfdFsCmd() = default;

    bool operator==(const OfdFsCmd &other) const;
    bool operator!=(const OfdFsCmd &other) const { return !(*this == other); }

    quint8 type() const { return type_; }
    void setType(quint8 type) { type_ = type; }
    const QVariantMap &params() const { return params_; }
    void setParams(const QVariantMap &params) { params_ = params; }

    // Type 1 to 8.
    bool isValid() const;
    // An operator command: type 2 to 5.
    bool isOfdCmd() const;
    // A marking-service command: type 6 to 8.
    bool isOismCmd() const;

    // Any non-zero "connected"; false without one.
    bool connected() const;
    // "connected" as 1 or 0; the other params stay.
    void setConnected(bool connected);
    // The hex-decoded "ticket"; no bytes without one.
    QByteArray ticket() const;
    // Empties the params first, then writes "ticket" when there are bytes.
    void setTicket(const QByteArray &ticket);

    // {"cmd", "params" when there are any}; an empty map for an invalid type.
    QVariantMap toMap() const;
    // Overwrites both fields: "cmd" gives its low 8 bits (0 when absent), "params" its map.
    void parseMap(const QVariantMap &map);

    // Operation 0x200F with toMap() as params and a new uid; no credentials or ids. An invalid
    // type gives a default transaction (operation 0).
    CoreTransaction toTransaction() const;

private:
    quint8 type_ = 0;
    QVariantMap params_;
};

#endif // OFDFSCMD_H
