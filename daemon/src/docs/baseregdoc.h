#ifndef BASEREGDOC_H
#define BASEREGDOC_H

#include "data/coreregdata.h"
#include "data/regdata.h"
#include "docs/basedoc.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The base of the two documents of a registration: the registration report and the report on
// the change of registration parameters. Both carry the register's whole set of registration
// parameters.
class BaseRegDoc : public BaseDoc
{
    Q_OBJECT

public:
    explicit BaseRegDoc(int docType, QObject *parent = nullptr);
    ~BaseRegDoc() override;

    const CoreRegData &coreRegData() const { return coreRegData_; }
    void setCoreRegData(const CoreRegData &coreRegData);

    // The parameters with the document's date-time, number, storage number and fiscal sign as
    // the registration's.
    RegData regData() const;

    void clean() override;
    // The document's keys and the parameters' keys; on a key of both the parameters win.
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    // The document's keys (when the type matches), then the parameters from the same map.
    void parseMap(const QVariantMap &map) override;
    // The parameters that the archive keeps beside its own columns: flag words and sets in
    // hexadecimal, versions and the key resource in decimal, the additional data as hex pairs;
    // optional texts only when not empty, the reasons only for a type-11 document.
    QVariantList savedFields() const override;
    void parseFromTlv(const Tlv &tlv) override;
    // Reads one row of savedFields(); a name it does not know is ignored, a number that does
    // not read gives 0.
    void setSavedField(const QString &name, const QString &value) override;

protected:
    void fillHtml(DocHtml &page) const override;

private:
    CoreRegData coreRegData_;
};

#endif // BASEREGDOC_H
