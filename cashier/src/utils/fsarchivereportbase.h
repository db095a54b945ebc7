#ifndef LEDGERLY_FSARCHIVEREPORTBASE_H
#define LEDGERLY_FSARCHIVEREPORTBASE_H

#include "utils/fixnumber.h"

#include <QByteArray>
#include <QDateTime>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class FsArchiveReportBase;

namespace archivelayout {
struct Header;
struct Registration;
} // namespace archivelayout

namespace archivemaps {
struct Base;
} // namespace archivemaps

// A document of the cashier program's archive views; null means no document.
using PFsArchiveReportBase = QSharedPointer<FsArchiveReportBase>;

// The numbers of the set bits of the word, counted from 1, rising, joined with ", ".
QString reasonCodesText(quint32 word);
// One text per set bit of the registration-flags word (RegistrationFlags1290::flags), in bit
// order; bits without a text give none.
QStringList registrationFlagsTexts(quint32 word);

// An archived fiscal document as the cashier program shows it: rebuilt from the daemon's map of
// a document found by its number, of a registration result, and shown as an HTML page. The
// daemon's own classes of these names (tolvadaemoncore) build those maps; the byte layouts are
// decoded by the same functions (fs/archivelayout of the client library), and the byte-form
// factories here are kept beside the map ones, though the program builds from maps only.
//
// Page texts taken from the map (owner's and operator's taxpayer numbers, registration number)
// are HTML-escaped: the map comes from whichever daemon discovery found.
class FsArchiveReportBase
{
public:
    FsArchiveReportBase();
    FsArchiveReportBase(const FsArchiveReportBase &other) = default;
    FsArchiveReportBase(FsArchiveReportBase &&other) noexcept = default;
    FsArchiveReportBase &operator=(const FsArchiveReportBase &other) = default;
    FsArchiveReportBase &operator=(FsArchiveReportBase &&other) noexcept = default;
    virtual ~FsArchiveReportBase();

    void swap(FsArchiveReportBase &other) noexcept;

    virtual quint16 cycle() const;
    virtual FixNumber amount() const;
    // The page: head, headerLines(), bodyLines(), the fiscal-sign line, the operator's receipt
    // when both the flag and its bytes are there; lines joined with "\n".
    virtual QString toHtml() const;
    virtual QVariantMap toMap() const;
    virtual QVariantMap toExternalMap() const;
    // Fills the object from the internal map form; missing keys read as null values.
    virtual void parseMap(const QVariantMap &map);
    // The storage's byte form; false in the base.
    virtual bool parseFsData(const QByteArray &data);
    virtual QStringList headerLines() const;
    virtual QStringList bodyLines() const;

    // The kind for "type" filled by parseMap; null for a type of no kind.
    static PFsArchiveReportBase createFromMap(const QVariantMap &map);
    // The registration (1) or re-registration (11) result of the map, marked as a registration
    // result; null with a warning holding the type for any other type.
    static PFsArchiveReportBase createRegDocument(const QVariantMap &map);
    // The byte forms, as the daemon decodes them: a find-by-number answer (byte 0 the type,
    // byte 1 the ticket flag, then the document) and a registration-result answer.
    static PFsArchiveReportBase create(quint8 type, const QByteArray &bytes,
                                       const QStringList &lines);
    static PFsArchiveReportBase createRegDocument(const QByteArray &bytes,
                                                  const QStringList &lines);

    bool operator==(const FsArchiveReportBase &other) const;
    bool operator!=(const FsArchiveReportBase &other) const { return !(*this == other); }

    const QByteArray &data() const { return data_; }
    void setData(const QByteArray &data) { data_ = data; }
    quint8 type() const { return type_; }
    void setType(quint8 type) { type_ = type; }
    bool hasTicket() const { return hasTicket_; }
    void setHasTicket(bool hasTicket) { hasTicket_ = hasTicket; }
    const QDateTime &docDt() const { return docDt_; }
    void setDocDt(const QDateTime &docDt) { docDt_ = docDt; }
    quint32 docNumber() const { return docNumber_; }
    void setDocNumber(quint32 docNumber) { docNumber_ = docNumber; }
    quint32 fiscalCode() const { return fiscalCode_; }
    void setFiscalCode(quint32 fiscalCode) { fiscalCode_ = fiscalCode; }
    const QStringList &lines() const { return lines_; }
    void setLines(const QStringList &lines) { lines_ = lines; }
    quint8 ffd() const { return ffd_; }
    void setFfd(quint8 ffd) { ffd_ = ffd; }
    const QByteArray &ticket() const { return ticket_; }
    void setTicket(const QByteArray &ticket) { ticket_ = ticket; }
    const QDateTime &ticketDt() const { return ticketDt_; }
    void setTicketDt(const QDateTime &ticketDt) { ticketDt_ = ticketDt; }

protected:
    void setHeader(const archivelayout::Header &header);
    // The fields of the shared map forms.
    archivemaps::Base mapBase() const;
    // "<div align=\"center\">%1</div>"
    static QString centered(const QString &text);
    // The find-by-number title and the kind's name.
    static QStringList findTitle(const QString &kindName);
    // "КВИТАНЦИЯ ОФД ПОЛУЧЕНА" or "КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА", centred.
    QString ticketStatusLine() const;
    // The document date, "dd.MM.yy hh:mm"; empty when invalid.
    QString docDtText() const;

    QByteArray data_;
    quint8 type_ = 0;
    bool hasTicket_ = false;
    QDateTime docDt_;
    quint32 docNumber_ = 0;
    quint32 fiscalCode_ = 0;
    QStringList lines_;
    bool isRegResult = false;
    quint8 ffd_ = 4;
    QByteArray ticket_;
    QDateTime ticketDt_;
};

// Registration report (type 1).
class FsArchiveRegReport : public FsArchiveReportBase
{
public:
    FsArchiveRegReport();
    ~FsArchiveRegReport() override;

    QString toHtml() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    bool parseFsData(const QByteArray &data) override;
    // The 60-byte layout.
    virtual bool parseFsDataFfd12(const QByteArray &data);
    QStringList headerLines() const override;
    QStringList bodyLines() const override;

    bool operator==(const FsArchiveRegReport &other) const;
    bool operator!=(const FsArchiveRegReport &other) const { return !(*this == other); }

    const QString &ownerInn() const { return ownerInn_; }
    void setOwnerInn(const QString &ownerInn) { ownerInn_ = ownerInn; }
    const QString &regNumber() const { return regNumber_; }
    void setRegNumber(const QString &regNumber) { regNumber_ = regNumber; }
    quint8 taxes() const { return taxes_; }
    void setTaxes(quint8 taxes) { taxes_ = taxes; }
    quint8 mode() const { return mode_; }
    void setMode(quint8 mode) { mode_ = mode; }
    quint8 extFlags() const { return extFlags_; }
    void setExtFlags(quint8 extFlags) { extFlags_ = extFlags; }
    const QString &ofdInn() const { return ofdInn_; }
    void setOfdInn(const QString &ofdInn) { ofdInn_ = ofdInn; }

protected:
    void setRegistration(const archivelayout::Registration &r);
    // The fields as a decoded layout holds them (no header), for the shared map forms.
    archivelayout::Registration registration() const;
    // The family's title with the kind's name as its second line, then the owner line unless
    // the title already holds the owner's number.
    QStringList regTitle(const QString &kindName) const;

    QString ownerInn_;
    QString regNumber_;
    quint8 taxes_ = 0;
    quint8 mode_ = 0;
    quint8 extFlags_ = 0;
    QString ofdInn_;
};

// Storage-closing report (type 6): reads the registration keys, its maps are the base maps.
class FsArchiveCloseReport : public FsArchiveRegReport
{
public:
    FsArchiveCloseReport();
    ~FsArchiveCloseReport() override;

    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    bool parseFsData(const QByteArray &data) override;
    QStringList headerLines() const override;
    QStringList bodyLines() const override;
};

// Re-registration report (type 11).
class FsArchiveReRegReport : public FsArchiveRegReport
{
public:
    FsArchiveReRegReport();
    ~FsArchiveReRegReport() override;

    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    bool parseFsData(const QByteArray &data) override;
    bool parseFsDataFfd12(const QByteArray &data) override;
    QStringList headerLines() const override;
    QStringList bodyLines() const override;

    bool operator==(const FsArchiveReRegReport &other) const;
    bool operator!=(const FsArchiveReRegReport &other) const { return !(*this == other); }

    // The reason code of format 1.05.
    quint8 reason() const { return reason_; }
    void setReason(quint8 reason) { reason_ = reason; }
    // The reason bits of format 1.1 and later.
    quint32 reasons() const { return reasons_; }
    void setReasons(quint32 reasons) { reasons_ = reasons; }

private:
    quint8 reason_ = 0;
    quint32 reasons_ = 0;
};

// Receipt (3), strict-reporting form (4), correction receipt (31) and correction form (41).
class FsArchiveReportCheck : public FsArchiveReportBase
{
public:
    explicit FsArchiveReportCheck(bool isCorrection = false, bool isBso = false);
    ~FsArchiveReportCheck() override;

    FixNumber amount() const override;
    QString toHtml() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    bool parseFsData(const QByteArray &data) override;
    QStringList headerLines() const override;
    QStringList bodyLines() const override;

    bool operator==(const FsArchiveReportCheck &other) const;
    bool operator!=(const FsArchiveReportCheck &other) const { return !(*this == other); }

    bool isCorrection() const { return isCorrection_; }
    bool isBso() const { return isBso_; }
    quint8 receiptType() const { return receiptType_; }
    void setReceiptType(quint8 receiptType) { receiptType_ = receiptType; }
    // Kopecks.
    qint64 amountValue() const { return amount_; }
    void setAmount(qint64 kopecks) { amount_ = kopecks; }

private:
    bool isCorrection_ = false;
    bool isBso_ = false;
    quint8 receiptType_ = 0;
    qint64 amount_ = 0;
};

// Shift-open report (type 2).
class FsArchiveReportCycleOpen : public FsArchiveReportBase
{
public:
    FsArchiveReportCycleOpen();
    ~FsArchiveReportCycleOpen() override;

    quint16 cycle() const override;
    QString toHtml() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    bool parseFsData(const QByteArray &data) override;
    QStringList headerLines() const override;
    QStringList bodyLines() const override;

    bool operator==(const FsArchiveReportCycleOpen &other) const;
    bool operator!=(const FsArchiveReportCycleOpen &other) const { return !(*this == other); }

    void setCycle(quint16 cycle) { cycle_ = cycle; }

protected:
    quint16 cycle_ = 0;
};

// Shift-close report (type 5): the shift-open report with its own title.
class FsArchiveReportCycleClose : public FsArchiveReportCycleOpen
{
public:
    FsArchiveReportCycleClose();
    ~FsArchiveReportCycleClose() override;

    QString toHtml() const override;
    QStringList headerLines() const override;
};

// Settlement-state report (type 21).
class FsArchiveReportCycleState : public FsArchiveReportBase
{
public:
    FsArchiveReportCycleState();
    ~FsArchiveReportCycleState() override;

    QString toHtml() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    bool parseFsData(const QByteArray &data) override;
    QStringList headerLines() const override;
    QStringList bodyLines() const override;

    bool operator==(const FsArchiveReportCycleState &other) const;
    bool operator!=(const FsArchiveReportCycleState &other) const { return !(*this == other); }

    quint32 notSendedDocs() const { return notSendedDocs_; }
    void setNotSendedDocs(quint32 count) { notSendedDocs_ = count; }
    const QDateTime &firstNotSendedDocDt() const { return firstNotSendedDocDt_; }
    void setFirstNotSendedDocDt(const QDateTime &dt) { firstNotSendedDocDt_ = dt; }

private:
    quint32 notSendedDocs_ = 0;
    QDateTime firstNotSendedDocDt_;
};

// The operator's receipt of one document.
class OfdTicketInfo
{
public:
    OfdTicketInfo() = default;
    OfdTicketInfo(const OfdTicketInfo &other) = default;
    OfdTicketInfo(OfdTicketInfo &&other) noexcept = default;
    OfdTicketInfo &operator=(const OfdTicketInfo &other) = default;
    OfdTicketInfo &operator=(OfdTicketInfo &&other) noexcept = default;
    ~OfdTicketInfo() = default;

    void swap(OfdTicketInfo &other) noexcept;
    bool operator==(const OfdTicketInfo &other) const;
    bool operator!=(const OfdTicketInfo &other) const { return !(*this == other); }

    quint32 docNumber() const { return docNumber_; }
    void setDocNumber(quint32 docNumber) { docNumber_ = docNumber; }
    const QDateTime &dt() const { return dt_; }
    void setDt(const QDateTime &dt) { dt_ = dt; }
    const QByteArray &sign() const { return sign_; }
    void setSign(const QByteArray &sign) { sign_ = sign; }

    // Fills the record from {"docNumber", "dt", "sign"}.
    void fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    // The same map.
    QVariantMap toExternalMap() const;
    QString toHtml() const;

private:
    quint32 docNumber_ = 0;
    QDateTime dt_;
    QByteArray sign_;
};

#endif // LEDGERLY_FSARCHIVEREPORTBASE_H
