#ifndef MIMECONTENTFORMATTER_H
#define MIMECONTENTFORMATTER_H

#include <QObject>
#include <QString>

// Breaks encoded body text into lines of at most maxLength characters: hard breaks for
// Base64, soft breaks ("=" and CR LF) for quoted-printable text.
class MimeContentFormatter : public QObject
{
    Q_OBJECT
public:
    explicit MimeContentFormatter(int maxLength = 76);
    ~MimeContentFormatter() override;

    int maxLength() const { return maxLength_; }
    void setMaxLength(int maxLength) { maxLength_ = maxLength; }

    QString format(const QString &text, bool quotedPrintable = false) const;

private:
    qint32 maxLength_;
};

#endif // MIMECONTENTFORMATTER_H
