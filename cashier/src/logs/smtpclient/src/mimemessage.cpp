/*
 * Writes one mail as text: the address lines, the subject and then the content's own text. By
 * default the constructor makes a multipart/related content that addPart fills, and setContent can
 * put another part in its place. mimeText needs a sender and a content to be set, and makes no
 * render call itself. Bcc recipients can be read through recipients but do not appear in the
 * headers.
 */
#include "mimemessage.h"

#include "quotedprintable.h"

MimeMessage::MimeMessage(bool createMultipart)
{
    if (createMultipart) {
        // Kept in a second pointer, so the destructor still frees it after setContent has changed
        // content_, and never frees a part given from outside.
        ownContent_ = new MimeMultiPart(MimeMultiPart::Related);
        content_ = ownContent_;
    }
}

MimeMessage::~MimeMessage()
{
    delete ownContent_;
}

void MimeMessage::addRecipient(EmailAddress *recipient, RecipientType type)
{
    switch (type) {
    case To:
        to_.append(recipient);
        break;
    case Cc:
        cc_.append(recipient);
        break;
    case Bcc:
        bcc_.append(recipient);
        break;
    }
}

const QList<EmailAddress *> &MimeMessage::recipients(RecipientType type) const
{
    switch (type) {
    case Cc:
        return cc_;
    case Bcc:
        return bcc_;
    default:
        return to_;
    }
}

void MimeMessage::setContent(MimePart *content)
{
    content_ = content;
}

MimeMultiPart *MimeMessage::exactMultiPart() const
{
    // Compares the exact class: an object of a class derived from MimeMultiPart with its own
    // Q_OBJECT does not count.
    if (content_ && content_->metaObject() == &MimeMultiPart::staticMetaObject)
        return static_cast<MimeMultiPart *>(content_);
    return nullptr;
}

void MimeMessage::addPart(MimePart *part)
{
    if (MimeMultiPart *multi = exactMultiPart())
        multi->addPart(part);
}

QList<MimePart *> MimeMessage::parts() const
{
    if (MimeMultiPart *multi = exactMultiPart())
        return multi->parts();
    return {content_};
}

// In Base64 "Да" becomes "=?utf-8?B?0JTQsA==?=". For quoted-printable a blank may not stand inside
// an encoded word, so it turns into "_"; the colon is replaced after encoding, so the "=" of "=3A"
// is not escaped again.
QString MimeMessage::encodedWord(const QString &text) const
{
    switch (headerEncoding_) {
    case MimePart::EncodingBase64:
        return QStringLiteral("=?utf-8?B?") + QString::fromLatin1(text.toUtf8().toBase64())
               + QStringLiteral("?=");
    case MimePart::EncodingQuotedPrintable:
        return QStringLiteral("=?utf-8?Q?")
               + QuotedPrintable::encode(text.toUtf8())
                     .replace(QLatin1Char(' '), QLatin1Char('_'))
                     .replace(QLatin1Char(':'), QStringLiteral("=3A"))
               + QStringLiteral("?=");
    default:
        return text;
    }
}

QString MimeMessage::encodedName(const QString &name) const
{
    return name.isEmpty() ? QString() : QLatin1Char(' ') + encodedWord(name);
}

// Each entry brings its own leading blank, so "Ann" at a and a nameless b give " Ann <a>, <b>".
QString MimeMessage::addressList(const QList<EmailAddress *> &list) const
{
    QString text;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += encodedName(list.at(i)->name()) + QStringLiteral(" <") + list.at(i)->address()
                + QLatin1Char('>');
    }
    return text;
}

QString MimeMessage::mimeText()
{
    QString mime;
    if (deskCustomer_)
        mime += QStringLiteral("x-desk-customer-email:") + addressList({deskCustomer_})
                + QStringLiteral("\r\n");
    mime += QStringLiteral("From:") + addressList({sender_}) + QStringLiteral("\r\n");
    mime += QStringLiteral("To:") + addressList(to_) + QStringLiteral("\r\n");
    if (!cc_.isEmpty())
        mime += QStringLiteral("Cc:") + addressList(cc_) + QStringLiteral("\r\n");

    mime += QStringLiteral("Subject: ") + encodedWord(subject_);
    mime += QStringLiteral("\r\n");
    mime += QStringLiteral("MIME-Version: 1.0\r\n");
    // No blank line is put before this, so the content's header lines continue the message's own.
    mime += content_->mimeText();
    return mime;
}
