/*
 * Adds the attachment disposition, then lets MimeFile read and render the file.
 */
#include "mimeattachment.h"

MimeAttachment::MimeAttachment(QFile *file)
    : MimeFile(file)
{}

MimeAttachment::~MimeAttachment() = default;

void MimeAttachment::render()
{
    addHeaderLine(QStringLiteral("Content-disposition: attachment"));
    MimeFile::render();
}
