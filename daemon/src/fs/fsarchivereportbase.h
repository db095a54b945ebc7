#ifndef FSARCHIVEREPORTBASE_H
#define FSARCHIVEREPORTBASE_H

#include "print/documentblock.h"
#include "print/textprinterdocument.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QDateTime>
#include <QSharedPointer>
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

// A document read back from the fiscal storage's archive; null means no document.
using PFsArchiveReportBase = QSharedPointer<FsArchiveReportBase>;

// A fiscal document as the storage's archive returns it: found by its number, or the result of
// a registration. The kinds decode their byte layouts through fs/archivelayout (tolvacore),
// which the cashier program's archive documents share.
//
// Printable forms use font 2 and keep their blocks as appended, unmerged.
class FsArchiveReportBase
{
public:
    FsArchiveReportBase();
    FsArchiveReportBase(const FsArchiveReportBase &other) = default;
    FsArchiveReportBase(FsArchiveReportBase &&other) noexcept = default;
    FsArchiveReportBase &operator=(const FsArchiveReportBase &other) = default;
    FsArchiveReportBase &operator=(FsArchiveReportBase &&other) noexcept = default;
    virtual ~FsArchiveReportBase();

    virtual quint16 cycle() const;
    virtual FixNumber amount() const;
    virtual TextPrinterDocument toPrintDocument() const = 0;
    virtual QVariantMap toMap() const;
    virtual QVariantMap toExternalMap() const;
    // Decodes the kind's layout into the fields; true when the document is valid.
    virtual bool parseFsData(const QByteArray &data) = 0;

    // The document of a find-by-number answer: byte 0 the document type, byte 1 whether the
    // operator's receipt is held, then the document's bytes. The ticket flag comes from byte 1;
    // the argument is not consulted. Null for a short answer, another type than asked for, an
    // unknown type or bytes that do not parse.
    static PFsArchiveReportBase create(quint8 type, bool ticket, const QByteArray &data,
                                       const QStringList &headerLines);
    // The registration (47 or 60 bytes) or re-registration (48 or 64 bytes) report of a
    // registration-result answer, in that answer's field order. Null, with a warning, when it
    // does not parse.
    static PFsArchiveReportBase createRegDocument(const QByteArray &data,
                                                  const QStringList &headerLines);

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
    const QStringList &headerLines() const { return headerLines_; }
    void setHeaderLines(const QStringList &headerLines) { headerLines_ = headerLines; }
    quint8 ffd() const { return ffd_; }
    void setFfd(quint8 ffd) { ffd_ = ffd; }
    const QByteArray &ticket() const { return ticket_; }
    void setTicket(const QByteArray &ticket) { ticket_ = ticket; }
    const QDateTime &ticketDt() const { return ticketDt_; }
    void setTicketDt(const QDateTime &ticketDt) { ticketDt_ = ticketDt; }

    // Attribute masks of the print blocks.
    static constexpr quint32 CENTERED = 0x04000000;
    static constexpr quint32 CENTERED_BOLD = 0x0C000000;
    static constexpr quint32 RIGHT = 0x02000000;
    static constexpr quint32 PLAIN = 0x01000000;
    static constexpr quint32 BOLD_PLAIN = 0x09000000;

    // Font 2 with the attribute mask.
    static PrintFormat blockFormat(quint32 mask);

protected:
    // Date-time, document number and fiscal sign of a decoded layout.
    void setHeader(const archivelayout::Header &header);
    // The fields of the shared map forms.
    archivemaps::Base mapBase() const;
    // "КВИТАНЦИЯ ОФД ПОЛУЧЕНА" or "КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА".
    QString ticketStatusLine() const;
    QString docDtLine() const;
    QString fiscalSignLine() const;
    // A centred block: the find-by-number title line and the kind's name.
    static DocumentBlock findTitle(const QString &kindName);
    // Title, body, the fiscal-sign line in its mask, then the operator's receipt blocks.
    TextPrinterDocument assemble(const DocumentBlocks &title, const DocumentBlocks &body,
                                 quint32 signMask) const;

    QByteArray data_;
    quint8 type_ = 0;
    bool hasTicket_ = false;
    QDateTime docDt_;
    quint32 docNumber_ = 0;
    quint32 fiscalCode_ = 0;
    QStringList headerLines_;
    bool fromRegResult_ = false;
    quint8 ffd_ = 4;
    QByteArray ticket_;
    QDateTime ticketDt_;
};

// Registration report (type 1): 47 bytes (short layout, ffd 2) or 60 (ffd 4).
class FsArchiveRegReport : public FsArchiveReportBase
{
public:
    FsArchiveRegReport();
    ~FsArchiveRegReport() override;

    TextPrinterDocument toPrintDocument() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    bool parseFsData(const QByteArray &data) override;
    // The 60-byte layout.
    virtual bool parseFsDataFfd12(const QByteArray &data);
    virtual DocumentBlocks titleBlocks() const;
    virtual DocumentBlocks bodyBlocks() const;

    const QString &ownerInn() const { return ownerInn_; }
    const QString &regNumber() const { return regNumber_; }
    quint8 taxes() const { return taxes_; }
    quint8 mode() const { return mode_; }
    quint8 extFlags() const { return extFlags_; }
    const QString &ofdInn() const { return ofdInn_; }

protected:
    // Every field of a decoded registration layout, its format version included.
    void setRegistration(const archivelayout::Registration &r);
    // The fields as a decoded layout holds them (no header), for the shared map forms.
    archivelayout::Registration registration() const;
    // The title of the family with the kind's name as its second line.
    DocumentBlocks regTitle(const QString &kindName) const;

    QString ownerInn_;
    QString regNumber_;
    quint8 taxes_ = 0;
    quint8 mode_ = 0;
    quint8 extFlags_ = 0;
    QString ofdInn_;
};

// Re-registration report (type 11): 48 bytes (the short layout and a reason byte), 60 (the
// long layout, no reason) or 64 (the long layout and the reason bits).
class FsArchiveReRegReport : public FsArchiveRegReport
{
public:
    FsArchiveReRegReport();
    ~FsArchiveReRegReport() override;

    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    bool parseFsData(const QByteArray &data) override;
    bool parseFsDataFfd12(const QByteArray &data) override;
    DocumentBlocks titleBlocks() const override;
    DocumentBlocks bodyBlocks() const override;

    quint8 reason() const { return reason_; }
    quint32 reasonFlags() const { return reasonFlags_; }

private:
    quint8 reason_ = 0;
    quint32 reasonFlags_ = 0;
};

// Storage-closing report (type 6): 45 bytes; its maps are the base maps.
class FsArchiveCloseReport : public FsArchiveRegReport
{
public:
    FsArchiveCloseReport();
    ~FsArchiveCloseReport() override;

    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    bool parseFsData(const QByteArray &data) override;
    DocumentBlocks titleBlocks() const override;
    DocumentBlocks bodyBlocks() const override;
};

// Receipt (types 3, 4, 31, 41): 19 bytes.
class FsArchiveReportCheck : public FsArchiveReportBase
{
public:
    FsArchiveReportCheck(bool isCorrection, bool isBso);
    ~FsArchiveReportCheck() override;

    FixNumber amount() const override;
    TextPrinterDocument toPrintDocument() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    bool parseFsData(const QByteArray &data) override;
    virtual DocumentBlocks titleBlocks() const;
    virtual DocumentBlocks bodyBlocks() const;

    bool isCorrection() const { return isCorrection_; }
    bool isBso() const { return isBso_; }
    qint8 receiptType() const { return receiptType_; }

private:
    bool isCorrection_ = false;
    bool isBso_ = false;
    qint8 receiptType_ = 0;
    qint64 amount_ = 0;
};

// Shift-open report (type 2): 15 bytes.
class FsArchiveReportCycleOpen : public FsArchiveReportBase
{
public:
    FsArchiveReportCycleOpen();
    ~FsArchiveReportCycleOpen() override;

    quint16 cycle() const override;
    TextPrinterDocument toPrintDocument() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    bool parseFsData(const QByteArray &data) override;
    virtual DocumentBlocks titleBlocks() const;
    virtual DocumentBlocks bodyBlocks() const;

protected:
    quint16 cycle_ = 0;
};

// Shift-close report (type 5): the shift-open layout and body.
class FsArchiveReportCycleClose : public FsArchiveReportCycleOpen
{
public:
    FsArchiveReportCycleClose();
    ~FsArchiveReportCycleClose() override;

    TextPrinterDocument toPrintDocument() const override;
    DocumentBlocks titleBlocks() const override;
};

// Settlement-state report (type 21): 20 bytes.
class FsArchiveReportCycleState : public FsArchiveReportBase
{
public:
    FsArchiveReportCycleState();
    ~FsArchiveReportCycleState() override;

    TextPrinterDocument toPrintDocument() const override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    bool parseFsData(const QByteArray &data) override;
    virtual DocumentBlocks titleBlocks() const;
    virtual DocumentBlocks bodyBlocks() const;

    quint32 notSendedDocs() const { return notSendedDocs_; }
    const QDateTime &firstNotSendedDocDt() const { return firstNotSendedDocDt_; }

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

    bool operator==(const OfdTicketInfo &other) const;
    bool operator!=(const OfdTicketInfo &other) const { return !(*this == other); }

    qint32 docNumber() const { return docNumber_; }
    void setDocNumber(qint32 docNumber) { docNumber_ = docNumber; }
    const QDateTime &dt() const { return dt_; }
    void setDt(const QDateTime &dt) { dt_ = dt; }
    const QByteArray &sign() const { return sign_; }
    void setSign(const QByteArray &sign) { sign_ = sign; }

    // {"docNumber", "dt", "sign"}
    QVariantMap toMap() const;
    // The same map.
    QVariantMap toExternalMap() const;
    TextPrinterDocument toPrintDocument(const QStringList &headerLines) const;

private:
    qint32 docNumber_ = 0;
    QDateTime dt_;
    QByteArray sign_;
};

#endif // FSARCHIVEREPORTBASE_H
