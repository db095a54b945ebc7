#include "mimemultipart.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// How many boundaries are drawn at the most for one rendering before the last is kept.
constexpr int BOUNDARY_TRIES = 16;

// 128 bits from the system's random source as 32 lower-case hexadecimal digits: a boundary a
// text cannot guess, in characters RFC 2046 allows.
QString drawBoundary()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

// Whether the text holds the delimiter "--" + boundary at the start of a line.
bool holdsDelimiter(const QString &text, const QString &boundary)
{
    const QString delimiter = QStringLiteral("--") + boundary;
    return text.startsWith(delimiter) || text.contains(QLatin1Char('\n') + delimiter)
           || text.contains(QLatin1Char('\r') + delimiter);
}

} // namespace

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
    boundary_ = drawBoundary();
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
    // Each part renders once (an attachment adds its disposition line at every rendering); a
    // part whose text holds the delimiter would end the part early, so a new boundary is drawn.
    QStringList texts;
    for (MimePart *part : qAsConst(parts_)) {
        part->render();
        texts.append(part->mimeText());
    }
    for (int tries = 1; tries < BOUNDARY_TRIES; ++tries) {
        const bool clash = std::any_of(texts.cbegin(), texts.cend(), [this](const QString &text) {
            return holdsDelimiter(text, boundary_);
        });
        if (!clash)
            break;
        boundary_ = drawBoundary();
    }
    for (const QString &text : qAsConst(texts)) {
        content_ += (QStringLiteral("--") + boundary_ + QStringLiteral("\r\n")).toUtf8();
        content_ += text.toUtf8();
    }
    content_ += (QStringLiteral("--") + boundary_ + QStringLiteral("--\r\n")).toUtf8();
    MimePart::render();
}
