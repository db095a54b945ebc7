#ifndef BASEDOC_H
#define BASEDOC_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "fs/tlv.h"

class CoreRegData;
class CoreTransaction;
class DocHtml;

// The request data that every shift-bound operation carries: who works the register and the
// texts that the fiscal document and its printout take from the request. Receipts and the
// shift, calculation-report and storage-close requests derive from it.
class BaseWorkIncoming
{
public:
    BaseWorkIncoming() = default;
    explicit BaseWorkIncoming(const QVariantMap &map);
    BaseWorkIncoming(const BaseWorkIncoming &other) = default;
    // Leaves the source with empty fields.
    BaseWorkIncoming(BaseWorkIncoming &&other) noexcept;
    virtual ~BaseWorkIncoming() = default;

    BaseWorkIncoming &operator=(const BaseWorkIncoming &other) = default;
    // Exchanges the fields with the source.
    BaseWorkIncoming &operator=(BaseWorkIncoming &&other) noexcept;

    // All ten keys, always; "additionalData" as lower-case hexadecimal text.
    virtual QVariantMap toMap() const;
    // Empties all fields.
    virtual void clean();

    const QString &cashier() const { return cashier_; }
    const QString &cashierInn() const { return cashierInn_; }
    const QString &additionalParam() const { return additionalParam_; }
    const QByteArray &additionalData() const { return additionalData_; }
    const QString &ownerName() const { return ownerName_; }
    const QString &address() const { return address_; }
    const QString &place() const { return place_; }
    const QString &header() const { return header_; }
    const QString &footer() const { return footer_; }
    QString ctext() const { return ctext_; }

    void setCashier(const QString &cashier);
    void setCashierInn(const QString &cashierInn);
    // Normalised to what the fiscal storage's code page can hold.
    void setAdditionalParam(const QString &additionalParam);
    void setAdditionalData(const QByteArray &additionalData);
    // Normalised to what the fiscal storage's code page can hold.
    void setOwnerName(const QString &ownerName);
    void setAddress(const QString &address);
    // Normalised to what the fiscal storage's code page can hold.
    void setPlace(const QString &place);
    void setHeader(const QString &header);
    void setFooter(const QString &footer);
    void setCtext(const QString &ctext);

    bool operator==(const BaseWorkIncoming &other) const;
    bool operator!=(const BaseWorkIncoming &other) const { return !(*this == other); }

    // Reads every field from its key, an absent key giving an empty field. A map that holds
    // "document" is read from that inner map instead, and nothing else of it is read.
    void parseMap(const QVariantMap &map);

    void swap(BaseWorkIncoming &other) noexcept;

private:
    QString cashier_;
    QString cashierInn_;
    QString additionalParam_;
    QByteArray additionalData_;
    QString ownerName_;
    QString address_;
    QString place_;
    QString header_;
    QString footer_;
    QString ctext_;
};

// The daemon's own record of one document that the fiscal storage has signed. It holds what every
// fiscal document has and the ways in which a document is filled (from the storage's TLV
// records, from an internal map, from the archive's saved fields) and read out (two map forms
// and saved fields). A concrete class fixes the document type and adds its own fields.
//
// Saved fields are the type-specific name/value rows that the archive keeps beside its common
// record: each row is a map with one entry, the field's name and its value as text (numbers as
// lower-case hexadecimal, bytes as lower-case hexadecimal, texts as they are, structures as
// JSON).
class BaseDoc : public QObject
{
    Q_OBJECT
public:
    explicit BaseDoc(int type, QObject *parent = nullptr);
    ~BaseDoc() override = default;

    int type() const { return type_; }
    void setType(int type);
    quint32 docNumber() const { return docNumber_; }
    void setDocNumber(quint32 docNumber);
    quint32 fiscalCode() const { return fiscalCode_; }
    void setFiscalCode(quint32 fiscalCode);
    const QDateTime &dt() const { return dt_; }
    void setDt(const QDateTime &dt);
    const QString &fsNumber() const { return fsNumber_; }
    void setFsNumber(const QString &fsNumber);
    // A copy of a document already issued: only its printed title shows it; it is never
    // written to a map, a saved field or the archive.
    bool isCopy() const { return isCopy_; }
    void setIsCopy(bool isCopy);
    const QString &externalId() const { return externalId_; }
    void setExternalId(const QString &externalId);
    const QString &clientId() const { return clientId_; }
    void setClientId(const QString &clientId);
    const QString &header() const { return header_; }
    void setHeader(const QString &header);
    const QString &footer() const { return footer_; }
    void setFooter(const QString &footer);
    // Carried through the maps only; not archived.
    QString ctext() const { return ctext_; }
    void setCtext(const QString &ctext);

    // The request's client id, and its external id (its unique id when it has none).
    void setTransactionIds(const CoreTransaction &transaction);

    // The full name of the document type; empty for a type without a name.
    QString typeName() const;
    // The short title of the printed head; a copy of a known type gets "\n(КОПИЯ)".
    QString printTitle() const;
    static QString typeName(int type);

    // Fills the document from the storage's records of it, in order, after clean() when asked.
    virtual void parseTlvList(const QList<Tlv> &tlvs, bool clean);
    // Back to the state of construction, but for the type and the copy flag.
    virtual void clean();
    virtual QVariantMap toMap() const;
    // The form for API clients: absent values as null.
    virtual QVariantMap toExternalMap() const;
    // Reads the internal form. A map of another document type leaves the fields of this class
    // as they are; a missing key clears its field.
    virtual void parseMap(const QVariantMap &map);
    // The document's saved-field rows; none at this level.
    virtual QVariantList savedFields() const;
    // Hands every entry of every row, in key order, to setSavedField().
    virtual void setSavedFields(const QVariantList &rows);
    // Takes one record; a subclass reads its own tags and passes the others down. A tag that
    // nobody reads is logged and ignored.
    virtual void parseFromTlv(const Tlv &tlv);
    // Takes one saved field in the form in which the class wrote it; unknown names are ignored.
    virtual void setSavedField(const QString &name, const QString &value) = 0;
    // JSON text of a saved field; false, and an invalid result, when it does not parse.
    virtual bool parseJson(const QString &text, QVariant &result) const;

    // A new, empty document of the class that the type has; null for a type without a class.
    // The one table of document classes: the archive loader and createDocFromMap both use it.
    static BaseDoc *createDoc(int type, QObject *parent);
    // The document that a map of the internal form describes: the class of its "type", filled
    // by its parseMap. Null for a map without "type" or with a type that has no class.
    static QSharedPointer<BaseDoc> createDocFromMap(const QVariantMap &data,
                                                    QObject *parent = nullptr);
    // The document as a cashier reads it in a text browser (DocHtml): its type name as the
    // title, its number and date, then the rows and sections of its class, then its storage and
    // fiscal sign. Fields that serve only the program (format versions, flag words, resource
    // counters) are not shown, nor optional fields left empty.
    virtual QString toHtml() const;

protected:
    // Adds the rows and sections of the document's class to its page; none at this level.
    virtual void fillHtml(DocHtml &page) const;

private:
    int type_;
    quint32 docNumber_ = 0;
    quint32 fiscalCode_ = 0;
    QDateTime dt_;
    QString fsNumber_;
    bool isCopy_ = false;
    QString externalId_;
    QString clientId_;
    QString header_;
    QString footer_;
    QString ctext_;
};

// The base of the documents that belong to a shift (shift reports, settlement-state and
// storage-close reports, receipts): the format version, the shift number and the user's
// registration details that such documents repeat.
//
// It also holds the layout of the two warning words that the shift reports carry: the FS
// warning word, built from four boolean records, and the OFD warning word, the byte of
// record 1206.
class BaseWorkDoc : public BaseDoc
{
    Q_OBJECT
public:
    // Bits of the FS warning word and the records that set them.
    enum FsWarning : quint32 {
        FsExpired = 0x01, // tag 1051
        FsNearExpired = 0x02, // tag 1050
        FsOverflow = 0x04, // tag 1052
        FsOfdTimedOut = 0x08 // tag 1053
    };
    // Bits of the OFD warning word that have a name; bits 0 and 5 have none.
    enum OfdWarning : quint32 {
        OfdLogicalError = 0x02,
        OfdCheckAccount = 0x04,
        OfdUpdateFfd = 0x08,
        OfdCashboxInCheckPlan = 0x10,
        OfdCallToOfd = 0x40,
        OfdIsClosed = 0x80
    };

    explicit BaseWorkDoc(int type, QObject *parent = nullptr);
    ~BaseWorkDoc() override = default;

    quint8 ffd() const { return ffd_; }
    void setFfd(quint8 ffd);
    quint16 cycle() const { return cycle_; }
    void setCycle(quint16 cycle);
    const QString &address() const { return address_; }
    // Normalised to what the fiscal storage's code page can hold.
    void setAddress(const QString &address);
    const QString &ownerInn() const { return ownerInn_; }
    void setOwnerInn(const QString &ownerInn);
    const QString &regNumber() const { return regNumber_; }
    void setRegNumber(const QString &regNumber);
    const QString &ownerName() const { return ownerName_; }
    void setOwnerName(const QString &ownerName);
    const QString &place() const { return place_; }
    void setPlace(const QString &place);

    void clean() override;
    QVariantMap toMap() const override;
    // The format version as its text ("1.05", "1.1", "1.2", empty for any other code).
    QVariantMap toExternalMap() const override;
    // Only the codes 1, 3 and 4 survive as the format version; any other becomes 0.
    void parseMap(const QVariantMap &map) override;
    void parseFromTlv(const Tlv &tlv) override;

    // The format version, INN and registration number always; the address, the user's name and
    // the place only where the document has none, unless overwrite is set.
    virtual void setRegData(const CoreRegData &regData, bool overwrite);

    // Takes a record of the storage's document into the warning words: 1050 to 1053 set or
    // clear their bit of the FS word, 1206 replaces the OFD word with its byte. False, and
    // nothing changed, for any other tag.
    static bool parseWarningTlv(const Tlv &tlv, quint32 &warnings, quint32 &ofdWarnings);
    // One boolean for each named bit of the two words, whatever their values: "fsIsExpired",
    // "fsIsNearExpired", "fsIsOwerFlow", "ofdTimedOut", "ofdLogicalError", "ofdCheckAccount",
    // "ofdUpdateFFD", "ofdCashboxInCheckPlan", "ofdCallToOfd", "ofdIsClosed".
    static QVariantMap warningsMap(quint32 warnings, quint32 ofdWarnings);

protected:
    // The user's name and INN, the place, the register's number and the shift.
    void fillHtml(DocHtml &page) const override;
    // The names of the set bits of both warning words, as rows of the page.
    static void addWarningsHtml(DocHtml &page, quint32 warnings, quint32 ofdWarnings);

private:
    quint8 ffd_ = DEFAULT_FFD;
    quint16 cycle_ = 0;
    QString address_;
    QString ownerInn_;
    QString regNumber_;
    QString ownerName_;
    QString place_;

    // Format 1.2.
    static constexpr quint8 DEFAULT_FFD = 4;
};

#endif // BASEDOC_H
