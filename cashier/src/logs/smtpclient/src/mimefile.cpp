/*
 * Reads the file at render time, before MimePart::render works on content_.
 */
#include "mimefile.h"

#include <QFileInfo>

MimeFile::MimeFile(QFile *file)
    : file_(file)
{
    contentType_ = QStringLiteral("application/octet-stream");
    // Drops the folders: "/a/b.log" is named "b.log".
    contentName_ = QFileInfo(file_->fileName()).fileName();
    encoding_ = EncodingBase64;
}

MimeFile::~MimeFile()
{
    delete file_;
}

void MimeFile::render()
{
    content_.clear();
    if (file_->open(QIODevice::ReadOnly)) {
        content_ = file_->readAll();
        file_->close();
    }
    MimePart::render();
}
