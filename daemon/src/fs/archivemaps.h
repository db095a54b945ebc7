#ifndef ARCHIVEMAPS_H
#define ARCHIVEMAPS_H

#include "fs/archivelayout.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariantMap>

// The map forms of the archive documents, shared by the daemon's archive documents, which
// build the maps that API clients get, and the cashier program's build of them, which reads
// them back. `external` selects the form for clients: flag words expanded, empty values null.
namespace archivemaps {

// The map keys.
constexpr const char *KEY_TYPE = "type";
constexpr const char *KEY_HAS_TICKET = "hasTicket";
constexpr const char *KEY_DOC_NUMBER = "docNumber";
constexpr const char *KEY_FISCAL_CODE = "fiscalCode";
constexpr const char *KEY_DT = "dt";
constexpr const char *KEY_FFD = "ffd";
constexpr const char *KEY_TICKET = "ticket";
constexpr const char *KEY_TICKET_DT = "ticketDt";
constexpr const char *KEY_OWNER_INN = "ownerInn";
constexpr const char *KEY_REG_NUMBER = "regNumber";
constexpr const char *KEY_TAXES = "taxes";
constexpr const char *KEY_MODE = "mode";
constexpr const char *KEY_EXT_FLAGS = "extFlags";
constexpr const char *KEY_OFD_INN = "ofdInn";
constexpr const char *KEY_AUTO_MODE = "autoMode";
constexpr const char *KEY_OFFLINE_MODE = "offlineMode";
constexpr const char *KEY_USE_ENCRIPTION = "useEncription";
constexpr const char *KEY_REASON = "reason";
constexpr const char *KEY_RECEIPT_TYPE = "receiptType";
constexpr const char *KEY_AMOUNT = "amount";
constexpr const char *KEY_CYCLE = "cycle";
constexpr const char *KEY_NOT_SENDED_DOCS = "notSendedDocs";
constexpr const char *KEY_FIRST_NOT_SENDED_DOC_DT = "firstNotSendedDocDt";
constexpr const char *KEY_SIGN = "sign";

// The fields that every document carries in its maps.
struct Base
{
    quint8 type = 0;
    bool hasTicket = false;
    quint32 docNumber = 0;
    quint32 fiscalCode = 0;
    QDateTime docDt;
    quint8 ffd = 0;
    QByteArray ticket;
    QDateTime ticketDt;
};

// "type", "hasTicket", "docNumber", "fiscalCode", "dt", "ffd", "ticket", "ticketDt".
QVariantMap baseMap(const Base &base, bool external);
// "ownerInn", "regNumber", "taxes" and the mode ("mode", or its three named flags in the
// external form); with format 4 the extended flags (the usage flags' named booleans in the
// external form) and "ofdInn" (null offline in the external form). The header is not used.
void addRegistration(QVariantMap &map, const archivelayout::Registration &r, bool external);
// "reason" as decimal text of the reasons word (format 4) or of the reason byte; the external
// form of format 4 has the reasons' named booleans in its place.
void addReRegistration(QVariantMap &map, quint8 ffd, quint8 reason, quint32 reasons, bool external);
// "receiptType" and "amount" (the FixNumber map, or its text in the external form).
void addCheck(QVariantMap &map, int receiptType, const FixNumber &amount, bool external);
void addCycle(QVariantMap &map, quint16 cycle);
// "notSendedDocs" and "firstNotSendedDocDt" (null when invalid in the external form).
void addCycleState(QVariantMap &map, quint32 notSendedDocs, const QDateTime &firstNotSendedDocDt,
                   bool external);
// The operator's receipt: "docNumber", "dt", "sign".
QVariantMap ticketMap(qint64 docNumber, const QDateTime &dt, const QByteArray &sign);

} // namespace archivemaps

#endif // ARCHIVEMAPS_H
