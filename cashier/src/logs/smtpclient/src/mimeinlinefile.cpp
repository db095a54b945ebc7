/*
 * Adds the inline disposition, then lets MimeFile read and render the file.
 */
#include "mimeinlinefile.h"

MimeInlineFile::MimeInlineFile(QFile *file)
    : MimeFile(file)
{}

MimeInlineFile::~MimeInlineFile() = default;

void MimeInlineFile::render()
{
    addHeaderLine(QStringLiteral("Content-Disposition: inline"));
    MimeFile::render();
}
