/*
 * Carries the memory figures between the object and a map and compares them field by field. Each
 * figure stands alone: there is no validity test for the whole.
 */
#include "fs/fsmemresourceinfo.h"

namespace {

const QString KEY_AVAILABLE_DOCS = QStringLiteral("availableDocs");
const QString KEY_FREE_BUF_SIZE = QStringLiteral("freeBufSize");
const QString KEY_LABEL_BUF_FREE = QStringLiteral("labelBufFree");

} // namespace

FsMemResourceInfo::FsMemResourceInfo() = default;

FsMemResourceInfo::FsMemResourceInfo(const QVariantMap &map)
{
    parseMap(map);
}

bool FsMemResourceInfo::operator==(const FsMemResourceInfo &other) const
{
    return availableDocs_ == other.availableDocs_ && freeBufSize_ == other.freeBufSize_
           && labelBufFree_ == other.labelBufFree_;
}

QVariantMap FsMemResourceInfo::toMap() const
{
    // Null lets a reader of the map tell a figure that was not given from 0 percent left.
    return {
        {KEY_AVAILABLE_DOCS, availableDocs_},
        {KEY_FREE_BUF_SIZE, freeBufSize_},
        {KEY_LABEL_BUF_FREE, labelBufFree_ >= 0 ? QVariant(labelBufFree_) : QVariant()},
    };
}

void FsMemResourceInfo::parseMap(const QVariantMap &map)
{
    // A missing key gives 0 here and in freeBufSize_.
    availableDocs_ = map.value(KEY_AVAILABLE_DOCS).toUInt();
    freeBufSize_ = map.value(KEY_FREE_BUF_SIZE).toUInt();
    labelBufFree_ = map.contains(KEY_LABEL_BUF_FREE) ? map.value(KEY_LABEL_BUF_FREE).toInt() : -1;
}
