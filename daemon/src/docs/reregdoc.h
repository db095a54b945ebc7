#ifndef REREGDOC_H
#define REREGDOC_H

#include "docs/baseregdoc.h"
#include "fs/fstotalcounters.h"

#include <QObject>

// The report on the change of registration parameters, document type 11: the registration
// parameters with the fiscal storage's totals counters (tag 1157).
class ReRegDoc : public BaseRegDoc
{
    Q_OBJECT

public:
    explicit ReRegDoc(QObject *parent = nullptr);
    ~ReRegDoc() override;

    const FsTotalCounters &fsCounters() const { return fsCounters_; }
    void setFsCounters(const FsTotalCounters &fsCounters);

    void clean() override;
    // With the counters under "fsCounters".
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    // A map without "fsCounters" leaves the counters cleared.
    void parseMap(const QVariantMap &map) override;
    // The parameters' rows, then "fsCounters" as compact JSON.
    QVariantList savedFields() const override;
    // Tag 1157 replaces the counters; every other tag is a parameter's.
    void parseFromTlv(const Tlv &tlv) override;
    // "fsCounters" replaces the counters when its text is JSON and is ignored otherwise.
    void setSavedField(const QString &name, const QString &value) override;

protected:
    void fillHtml(DocHtml &page) const override;

private:
    FsTotalCounters fsCounters_;
};

#endif // REREGDOC_H
