#ifndef MIMEMESSAGE_H
#define MIMEMESSAGE_H

#include "emailaddress.h"
#include "mimemultipart.h"
#include "mimepart.h"

#include <QList>
#include <QObject>
#include <QString>

// One mail message: its header lines and one content entity. It refers to its addresses and
// parts, which stay owned by their creator; a multipart content it made itself is its own.
class MimeMessage : public QObject
{
    Q_OBJECT
public:
    enum RecipientType {
        To = 0,
        Cc = 1,
        Bcc = 2,
    };

    explicit MimeMessage(bool createMultipart = true);
    ~MimeMessage() override;

    void setSender(EmailAddress *sender) { sender_ = sender; }
    const EmailAddress &sender() const { return *sender_; }
    // The help-desk customer, written first as "x-desk-customer-email:".
    void setDeskCustomer(EmailAddress *customer) { deskCustomer_ = customer; }

    void addRecipient(EmailAddress *recipient, RecipientType type = To);
    void addTo(EmailAddress *recipient) { to_.append(recipient); }
    void addCc(EmailAddress *recipient) { cc_.append(recipient); }
    void addBcc(EmailAddress *recipient) { bcc_.append(recipient); }
    const QList<EmailAddress *> &recipients(RecipientType type = To) const;

    void setSubject(const QString &subject) { subject_ = subject; }
    const QString &subject() const { return subject_; }

    void setContent(MimePart *content);
    MimePart &content() { return *content_; }
    // Appends to the content when it is exactly a MimeMultiPart; otherwise nothing.
    void addPart(MimePart *part);
    QList<MimePart *> parts() const;

    void setHeaderTextEncoding(MimePart::Encoding encoding) { headerEncoding_ = encoding; }

    virtual QString mimeText();

private:
    // The text as the header text encoding writes it: an encoded word for Base64 and
    // quoted-printable, else the text unchanged.
    QString encodedWord(const QString &text) const;
    // The display name so written, with its leading blank; nothing for an empty name.
    QString encodedName(const QString &name) const;
    QString addressList(const QList<EmailAddress *> &list) const;
    MimeMultiPart *exactMultiPart() const;

    EmailAddress *sender_ = nullptr;
    EmailAddress *deskCustomer_ = nullptr;
    QList<EmailAddress *> to_;
    QList<EmailAddress *> cc_;
    QList<EmailAddress *> bcc_;
    QString subject_;
    MimePart *content_ = nullptr;
    MimePart *ownContent_ = nullptr;
    MimePart::Encoding headerEncoding_ = MimePart::Encoding8Bit;
};

#endif // MIMEMESSAGE_H
