#ifndef MIMEATTACHMENT_H
#define MIMEATTACHMENT_H

#include "mimefile.h"

// A file sent as an attachment.
class MimeAttachment : public MimeFile
{
    Q_OBJECT
public:
    explicit MimeAttachment(QFile *file);
    ~MimeAttachment() override;

    void render() override;
};

#endif // MIMEATTACHMENT_H
