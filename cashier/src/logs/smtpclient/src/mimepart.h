#ifndef MIMEPART_H
#define MIMEPART_H

#include "mimecontentformatter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One MIME entity: its header lines and its body, rendered as text on the first mimeText and
// kept until the part renders again.
class MimePart : public QObject
{
    Q_OBJECT
public:
    enum Encoding {
        Encoding7Bit = 0,
        Encoding8Bit = 1,
        EncodingBase64 = 2,
        EncodingQuotedPrintable = 3,
    };

    MimePart();
    ~MimePart() override;

    const QString &header() const { return header_; }
    void setHeader(const QString &header) { header_ = header; }
    // Appends the line and CR LF to the extra header lines.
    void addHeaderLine(const QString &line);

    const QByteArray &content() const { return content_; }
    void setContent(const QByteArray &content) { content_ = content; }
    const QString &contentId() const { return contentId_; }
    void setContentId(const QString &id) { contentId_ = id; }
    const QString &contentName() const { return contentName_; }
    void setContentName(const QString &name) { contentName_ = name; }
    const QString &contentType() const { return contentType_; }
    void setContentType(const QString &type) { contentType_ = type; }
    const QString &charset() const { return charset_; }
    void setCharset(const QString &charset) { charset_ = charset; }
    Encoding encoding() const { return encoding_; }
    void setEncoding(Encoding encoding) { encoding_ = encoding; }

    MimeContentFormatter &contentFormatter() { return formatter_; }

    // The rendered text; renders first when the part has not been rendered yet.
    virtual QString mimeText();
    // Builds the rendered text afresh.
    virtual void render();

protected:
    QString header_;
    QByteArray content_;
    QString contentId_;
    QString contentName_;
    QString contentType_;
    QString charset_;
    QString boundary_;
    Encoding encoding_ = Encoding7Bit;
    QString mimeString_;
    bool prepared_ = false;
    MimeContentFormatter formatter_;
};

#endif // MIMEPART_H
