/*
 * Reuses MimeText and changes only the content type to HTML.
 */
#include "mimehtml.h"

MimeHtml::MimeHtml(const QString &html)
    : MimeText(html)
{
    contentType_ = QStringLiteral("text/html");
}

MimeHtml::~MimeHtml() = default;
