#ifndef MIMEMULTIPART_H
#define MIMEMULTIPART_H

#include "mimepart.h"

#include <QList>
#include <QStringList>

// A multipart entity: its parts between boundary delimiters. It refers to its parts and frees
// none of them.
class MimeMultiPart : public MimePart
{
    Q_OBJECT
public:
    enum MultiPartType {
        Mixed = 0,
        Digest = 1,
        Alternative = 2,
        Related = 3,
        Report = 4,
        Signed = 5,
        Encrypted = 6,
    };

    explicit MimeMultiPart(MultiPartType type = Related);
    ~MimeMultiPart() override;

    void setMultiPartType(MultiPartType type);
    MultiPartType multiPartType() const { return type_; }

    void addPart(MimePart *part);
    const QList<MimePart *> &parts() const { return parts_; }

    void render() override;

    // The media types of the subtypes, by value.
    static const QStringList MULTI_PART_TYPES;

private:
    QList<MimePart *> parts_;
    MultiPartType type_;
};

#endif // MIMEMULTIPART_H
