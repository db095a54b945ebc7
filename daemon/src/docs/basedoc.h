#ifndef BASEDOC_H
#define BASEDOC_H

#include <QByteArray>
#include <QString>
#include <QVariantMap>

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
    // All ten keys, always; "additionalData" as lower-case hexadecimal text.
    QVariantMap toMap() const;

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

#endif // BASEDOC_H
