#ifndef MIMETEXT_H
#define MIMETEXT_H

#include "mimepart.h"

// A plain text part: UTF-8, sent as 8bit.
class MimeText : public MimePart
{
    Q_OBJECT
public:
    explicit MimeText(const QString &text = QString());
    ~MimeText() override;

    const QString &text() const { return text_; }
    void setText(const QString &text) { text_ = text; }

    void render() override;

protected:
    QString text_;
};

#endif // MIMETEXT_H
