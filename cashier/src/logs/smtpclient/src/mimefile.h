#ifndef MIMEFILE_H
#define MIMEFILE_H

#include "mimepart.h"

#include <QFile>

// A file part, Base64-encoded. The part owns the file; it is read whole at each render, and a
// file that cannot be opened gives an empty body.
class MimeFile : public MimePart
{
    Q_OBJECT
public:
    explicit MimeFile(QFile *file);
    ~MimeFile() override;

    void render() override;

protected:
    QFile *file_;
};

#endif // MIMEFILE_H
