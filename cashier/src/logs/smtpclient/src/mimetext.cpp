/*
 * Copies the text into the content at every rendering, so setText takes effect with the next
 * render().
 */
#include "mimetext.h"

MimeText::MimeText(const QString &text)
    : text_(text)
{
    contentType_ = QStringLiteral("text/plain");
    charset_ = QStringLiteral("utf-8");
    encoding_ = Encoding8Bit;
}

MimeText::~MimeText() = default;

void MimeText::render()
{
    content_ = text_.toUtf8();
    MimePart::render();
}
