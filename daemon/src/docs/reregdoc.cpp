/*
 * Extends the registration document with one more record, the storage's totals counters, in each
 * form shown here: internal map, external map, saved rows and storage records. The overrides leave
 * the registration parameters to the base class and add or pick out the counters themselves. One
 * key names the counters in the maps and in the saved rows.
 */
#include "docs/reregdoc.h"

#include "data/fdfconstants.h"

#include <QJsonDocument>

namespace {

const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");

} // namespace

ReRegDoc::ReRegDoc(QObject *parent)
    : BaseRegDoc(fdf::DocReRegistration, parent)
{}

ReRegDoc::~ReRegDoc() = default;

void ReRegDoc::setFsCounters(const FsTotalCounters &fsCounters)
{
    fsCounters_ = fsCounters;
}

void ReRegDoc::clean()
{
    BaseRegDoc::clean();
    fsCounters_.clear();
}

QVariantMap ReRegDoc::toMap() const
{
    QVariantMap map = BaseRegDoc::toMap();
    map.insert(KEY_FS_COUNTERS, fsCounters_.toMap());
    return map;
}

QVariantMap ReRegDoc::toExternalMap() const
{
    QVariantMap map = BaseRegDoc::toExternalMap();
    map.insert(KEY_FS_COUNTERS, fsCounters_.toExternalMap());
    return map;
}

void ReRegDoc::parseMap(const QVariantMap &map)
{
    BaseRegDoc::parseMap(map);
    fsCounters_.parseMap(map.value(KEY_FS_COUNTERS).toMap());
}

QVariantList ReRegDoc::savedFields() const
{
    QVariantList rows = BaseRegDoc::savedFields();
    // The row holds the internal map, not the external one, because setSavedField passes the
    // parsed text to parseMap.
    const QByteArray json =
        QJsonDocument::fromVariant(fsCounters_.toMap()).toJson(QJsonDocument::Compact);
    rows << QVariant(QVariantMap{{KEY_FS_COUNTERS, QString::fromUtf8(json)}});
    return rows;
}

void ReRegDoc::parseFromTlv(const Tlv &tlv)
{
    if (tlv.tag() == FsTotalCounters::TAG_FS_TOTALS) {
        fsCounters_.parseTlv(tlv);
        return;
    }
    BaseRegDoc::parseFromTlv(tlv);
}

void ReRegDoc::setSavedField(const QString &name, const QString &value)
{
    if (name == KEY_FS_COUNTERS) {
        QVariant counters;
        if (parseJson(value, counters)) {
            fsCounters_.parseMap(counters.toMap());
            return;
        }
    }
    // A counters text that fails to parse also arrives here, and the counters keep their earlier
    // value.
    BaseRegDoc::setSavedField(name, value);
}
