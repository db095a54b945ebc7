#ifndef MIMEINLINEFILE_H
#define MIMEINLINEFILE_H

#include "mimefile.h"

// A file shown inline in the message.
class MimeInlineFile : public MimeFile
{
    Q_OBJECT
public:
    explicit MimeInlineFile(QFile *file);
    ~MimeInlineFile() override;

    void render() override;
};

#endif // MIMEINLINEFILE_H
