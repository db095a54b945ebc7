#ifndef ISERVICECONFIGDATA_H
#define ISERVICECONFIGDATA_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A settings section: it knows its INI group name, its keys in a fixed order and how to turn
// its values into a map and back. The object a section's default constructor builds holds the
// section's defaults; reading a map sets every key, a key the map lacks becoming zero.
class IServiceConfigData
{
public:
    virtual ~IServiceConfigData() {}

    // The INI group name; for the sections served over the API also the section name of the
    // settings transactions.
    virtual QString sectionName() const = 0;
    // The keys the stores read and write, in this order.
    virtual QStringList keys() const = 0;
    virtual QMap<QString, QString> toStringMap() const = 0;
    // A key the map lacks, or whose text does not parse, sets that value to zero.
    virtual void fromStringMap(const QMap<QString, QString> &map) = 0;
    // The values the stores write, and the defaults they read with.
    virtual QVariantMap toMap() const = 0;
    // A key the map lacks sets that value to zero. Takes a text wherever toMap() gives a
    // number, since values come back from an INI file as text.
    virtual void parseMap(const QVariantMap &map) = 0;
};

#endif // ISERVICECONFIGDATA_H
