#ifndef FSMEMRESOURCEINFO_H
#define FSMEMRESOURCEINFO_H

#include <QVariantMap>

// The fiscal storage's memory resources (command 0x3D): fiscal documents that still fit, the
// free resource of the 30-day storage in kilobytes, and the free resource of the notification
// storage in percent (-1 when the answer does not carry it).
class FsMemResourceInfo
{
public:
    FsMemResourceInfo();
    explicit FsMemResourceInfo(const QVariantMap &map);
    FsMemResourceInfo(const FsMemResourceInfo &other) = default;
    FsMemResourceInfo(FsMemResourceInfo &&other) noexcept = default;
    FsMemResourceInfo &operator=(const FsMemResourceInfo &other) = default;
    FsMemResourceInfo &operator=(FsMemResourceInfo &&other) noexcept = default;
    ~FsMemResourceInfo() = default;

    bool operator==(const FsMemResourceInfo &other) const;
    bool operator!=(const FsMemResourceInfo &other) const { return !(*this == other); }

    quint32 availableDocs() const { return availableDocs_; }
    void setAvailableDocs(quint32 availableDocs) { availableDocs_ = availableDocs; }
    quint32 freeBufSize() const { return freeBufSize_; }
    void setFreeBufSize(quint32 freeBufSize) { freeBufSize_ = freeBufSize; }
    qint32 labelBufFree() const { return labelBufFree_; }
    void setLabelBufFree(qint32 labelBufFree) { labelBufFree_ = labelBufFree; }

    // All three keys; a negative labelBufFree as null.
    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

private:
    quint32 availableDocs_ = 0;
    quint32 freeBufSize_ = 0;
    qint32 labelBufFree_ = -1;
};

#endif // FSMEMRESOURCEINFO_H
