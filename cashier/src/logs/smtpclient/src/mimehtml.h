/*
 * Declares the HTML text part, which keeps its markup in the text_ member inherited from MimeText.
 */
#ifndef MIMEHTML_H
#define MIMEHTML_H

#include "mimetext.h"

// An HTML text part.
class MimeHtml : public MimeText
{
    Q_OBJECT
public:
    explicit MimeHtml(const QString &html = QString());
    ~MimeHtml() override;

    const QString &html() const { return text_; }
    void setHtml(const QString &html) { text_ = html; }
};

#endif // MIMEHTML_H
