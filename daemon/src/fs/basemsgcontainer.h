#ifndef BASEMSGCONTAINER_H
#define BASEMSGCONTAINER_H

#include <QByteArray>
#include <QString>

// A message to or from an outside server in its session container: a 30-byte header
// (signature, S-version, P-version, the fiscal storage's number, body length, flags, CRC) and
// the body, which the daemon never looks into. The kinds differ only in the constants they
// write into the header and recognise in it.
//
// Header, little-endian: 0 signature (4), 4 S-version (2), 6 P-version (2), 8 storage number
// (16, Latin-1), 24 body length (u16), 26 flags (u16), 28 CRC (u16), 30 body.
// Flags bits 0 and 1 select the CRC-16/CCITT-FALSE over header bytes 0-27: 0 none (field 0),
// 1 header only, 2 header and body; 3 is sent as 2 and refused on receipt.
class BaseMsgContainer
{
public:
    BaseMsgContainer();
    explicit BaseMsgContainer(const QString &fsNumber);
    BaseMsgContainer(const QByteArray &signature, const QByteArray &sVersion,
                     const QByteArray &pVersion, quint16 flags, const QString &fsNumber,
                     const QByteArray &body);
    BaseMsgContainer(const BaseMsgContainer &other) = default;
    BaseMsgContainer &operator=(const BaseMsgContainer &other) = default;
    virtual ~BaseMsgContainer();

    // Header and body; empty when the storage number is not 16 characters or the body does not
    // fit the 16-bit length field.
    QByteArray serialize() const;
    // Splits received bytes into header fields and body. Fewer than 30 bytes change nothing.
    // The body is every byte from offset 30 on, whatever the length field says; it is taken
    // even when the header is then refused. True when the header is this kind's and its CRC,
    // where the flags ask for one, is right. The stored storage number is never changed.
    virtual bool parse(const QByteArray &data);
    // Takes a received message whole, as the receiving constructors do: parse, then the length
    // field agrees with the bytes after the header (a message cut short does not), and the
    // header names this container's storage. Anything less leaves no body to hand on, and
    // refusal() tells why.
    bool take(const QByteArray &data);
    // Whether the last take found the message sound.
    bool accepted() const { return accepted_; }
    // Why the last parse or take refused the message; empty when it did not.
    const QString &refusal() const { return refusal_; }
    // Whether signature and S-version are this kind's, byte for byte; the P-version is not
    // compared.
    virtual bool isOwnHeader() const = 0;

    const QString &fsNumber() const { return fsNumber_; }
    const QByteArray &body() const { return body_; }

    const QByteArray &signature() const { return signature_; }
    const QByteArray &sVersion() const { return sVersion_; }
    const QByteArray &pVersion() const { return pVersion_; }
    quint16 bodyLength() const { return bodyLength_; }
    quint16 flags() const { return flags_; }
    quint16 crc() const { return crc_; }

protected:
    // Whether the stored signature and S-version equal the given ones.
    bool hasHeader(const QByteArray &signature, const QByteArray &sVersion) const;

private:
    QByteArray signature_;
    QByteArray sVersion_;
    QByteArray pVersion_;
    QString fsNumber_;
    quint16 bodyLength_ = 0;
    quint16 flags_ = 0;
    quint16 crc_ = 0;
    QByteArray body_;
    bool accepted_ = false;
    QString refusal_;
};

#endif // BASEMSGCONTAINER_H
