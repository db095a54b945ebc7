#ifndef BASEDOCDBSAVER_H
#define BASEDOCDBSAVER_H

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class BaseDoc;
class BaseRegDoc;
class BaseWorkDoc;
class QObject;

// One fiscal document as the archive keeps it: the common document fields, the registration
// data, the place and the document's own saved-field list. Built from a document for a save,
// filled from the archive's rows for a load, and turned back into a document of its type by
// createDoc. A plain value: it refers to no document after construction.
class BaseDocDbSaver
{
public:
    // No document type: a record that was never filled builds no document.
    static constexpr int NO_TYPE = 255;

    explicit BaseDocDbSaver(const BaseDoc *doc = nullptr);
    BaseDocDbSaver(const BaseDocDbSaver &other) = default;
    BaseDocDbSaver(BaseDocDbSaver &&other) noexcept = default;
    ~BaseDocDbSaver() = default;
    BaseDocDbSaver &operator=(const BaseDocDbSaver &other) = default;
    BaseDocDbSaver &operator=(BaseDocDbSaver &&other) noexcept = default;

    // Fills the record from a document; a null document changes nothing.
    void fromDoc(const BaseDoc *doc);
    // The registration data of a registration document, with shift 0.
    void fromRegDoc(const BaseRegDoc *doc);
    // The format version, shift and registration texts of a shift-bound document.
    void fromWorkDoc(const BaseWorkDoc *doc);
    // A new document of the class docType names, filled from the record; null for a type
    // without a class. The caller (or parent) owns it.
    BaseDoc *createDoc(QObject *parent) const;
    // A new, empty document of the class of a document type; null for a type without a class.
    static BaseDoc *createDoc(int docType, QObject *parent);
    // The map form, as the error dumps hold it.
    QVariantMap toMap() const;

    int docType() const { return docType_; }
    void setDocType(int docType) { docType_ = docType; }
    int fd() const { return fd_; }
    void setFd(int fd) { fd_ = fd; }
    quint32 fiscalCode() const { return fiscalCode_; }
    void setFiscalCode(quint32 fiscalCode) { fiscalCode_ = fiscalCode; }
    const QDateTime &dt() const { return dt_; }
    void setDt(const QDateTime &dt) { dt_ = dt; }
    const QString &fsNumber() const { return fsNumber_; }
    void setFsNumber(const QString &fsNumber) { fsNumber_ = fsNumber; }
    const QString &externalId() const { return externalId_; }
    void setExternalId(const QString &externalId) { externalId_ = externalId; }
    const QString &clientId() const { return clientId_; }
    void setClientId(const QString &clientId) { clientId_ = clientId; }
    const QString &header() const { return header_; }
    void setHeader(const QString &header) { header_ = header; }
    const QString &footer() const { return footer_; }
    void setFooter(const QString &footer) { footer_ = footer; }
    quint8 ffd() const { return ffd_; }
    void setFfd(quint8 ffd) { ffd_ = ffd; }
    quint16 cycle() const { return cycle_; }
    void setCycle(quint16 cycle) { cycle_ = cycle; }
    const QString &address() const { return address_; }
    void setAddress(const QString &address) { address_ = address; }
    const QString &ownerInn() const { return ownerInn_; }
    void setOwnerInn(const QString &ownerInn) { ownerInn_ = ownerInn; }
    const QString &regNumber() const { return regNumber_; }
    void setRegNumber(const QString &regNumber) { regNumber_ = regNumber; }
    const QString &ownerName() const { return ownerName_; }
    void setOwnerName(const QString &ownerName) { ownerName_ = ownerName; }
    const QString &place() const { return place_; }
    void setPlace(const QString &place) { place_ = place; }
    const QVariantList &fields() const { return fields_; }
    void setFields(const QVariantList &fields) { fields_ = fields; }

    bool operator==(const BaseDocDbSaver &other) const;
    bool operator!=(const BaseDocDbSaver &other) const { return !(*this == other); }

private:
    int docType_ = NO_TYPE;
    int fd_ = -1;
    quint32 fiscalCode_ = 0;
    QDateTime dt_;
    QString fsNumber_;
    QString externalId_;
    QString clientId_;
    QString header_;
    QString footer_;
    quint8 ffd_ = 4;
    quint16 cycle_ = 0;
    QString address_;
    QString ownerInn_;
    QString regNumber_;
    QString ownerName_;
    QString place_;
    QVariantList fields_;
};

#endif // BASEDOCDBSAVER_H
