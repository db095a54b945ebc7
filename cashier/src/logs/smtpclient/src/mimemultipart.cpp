#include "mimemultipart.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

const QStringList MimeMultiPart::MULTI_PART_TYPES = {
    QStringLiteral("multipart/mixed"),       QStringLiteral("multipart/digest"),
    QStringLiteral("multipart/alternative"), QStringLiteral("multipart/related"),
    QStringLiteral("multipart/report"),      QStringLiteral("multipart/signed"),
    QStringLiteral("multipart/encrypted"),
};

MimeMultiPart::MimeMultiPart(MultiPartType type)
{
    setMultiPartType(type);
    encoding_ = Encoding8Bit;
    // The MD5 of one random byte: 32 lower-case hex digits.
    const char byte = char(QRandomGenerator::global()->generate() & 0xFF);
    boundary_ = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(1, byte), QCryptographicHash::Md5).toHex());
}

MimeMultiPart::~MimeMultiPart() = default;

void MimeMultiPart::setMultiPartType(MultiPartType type)
{
    type_ = type;
    contentType_ = MULTI_PART_TYPES.value(int(type));
}

void MimeMultiPart::addPart(MimePart *part)
{
    parts_.append(part);
}

void MimeMultiPart::render()
{
    content_.clear();
    for (MimePart *part : qAsConst(parts_)) {
        content_ += (QStringLiteral("--") + boundary_ + QStringLiteral("\r\n")).toUtf8();
        part->render();
        content_ += part->mimeText().toUtf8();
    }
    content_ += (QStringLiteral("--") + boundary_ + QStringLiteral("--\r\n")).toUtf8();
    MimePart::render();
}
