/*
 * Makes the service pages. The welcome page is the base of the other two: the self-test takes its
 * blocks, frames them with a title and a closing line and adds network, disk space and two codes,
 * and the page for a written serial number appends one message. All three therefore also run
 * installLogo, which may write to the data folder. Device and registration data come from the
 * status passed in, while the clock, disk and network interfaces are read at the moment of the
 * call.
 */
#include "print/printdocumentformatter.h"

#include "data/cashboxstatus.h"
#include "print/bbcode/barcodenames.h"
#include "utils/appdirectories.h"
#include "utils/loghelpers.h"
#include "utils/networkinterfaces.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

// The resources of a static library are registered by hand, outside any namespace.
static void initIconsResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace {
const QString LOGO_RESOURCE = QStringLiteral(":/icons/logo.png");

// Puts the built-in logo into the data folder unless a file of its size is there already.
// A failed copy is only logged: the page names the file all the same.
void installLogo(const QString &path)
{
    // Has to come first: until the icons are registered the resource path may name nothing, and
    // the size compared below would then be 0.
    initIconsResource();
    QFile resource(LOGO_RESOURCE);
    const QFileInfo info(path);
    // Size alone decides. A file of another length is overwritten, and one of equal length stays
    // even if its content differs.
    if (info.exists() && info.size() == resource.size())
        return;
    QFile file(path);
    // The order matters: opening the target for writing empties it, and this happens only once the
    // resource is open. An unreadable resource thus leaves the old file as it was.
    if (resource.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)) {
        file.write(resource.readAll());
        file.flush();
    }
    // Reached after a successful copy too, so this line in the log is not by itself a sign of
    // failure.
    qWarning().noquote() << resource.errorString() << logtab << file.errorString();
    resource.close();
    file.close();
}

// The kind of a network interface as the self-test page names it; empty for an unknown kind.
QString interfaceKind(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Virtual:
        return QStringLiteral("виртуальный");
    case QNetworkInterface::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInterface::Slip:
        return QStringLiteral("SLIP");
    case QNetworkInterface::CanBus:
        return QStringLiteral("CanBas");
    case QNetworkInterface::Ppp:
        return QStringLiteral("PPP");
    case QNetworkInterface::Fddi:
        return QStringLiteral("FDDI");
    case QNetworkInterface::Wifi:
        return QStringLiteral("WiFi");
    case QNetworkInterface::Phonet:
        return QStringLiteral("Модем");
    case QNetworkInterface::Ieee802154:
    case QNetworkInterface::SixLoWPAN:
        return QStringLiteral("WPAN");
    case QNetworkInterface::Ieee80216:
        return QStringLiteral("WiMAX");
    case QNetworkInterface::Ieee1394:
        return QStringLiteral("FireWire");
    default:
        return QString();
    }
}

// "Интернет:\t<name> (<kind>)" of the last interface that is up and not loopback.
QString internetLine()
{
    // This text stays when no interface but loopback is up. Being up is the whole test; no
    // connection is attempted.
    QString line = QStringLiteral("Нет связи с Интернет");
    for (const NetworkInterfaceInfo &info : NetworkInterfaces::all()) {
        if (info.loopback || !info.up)
            continue;
        const QString kind = interfaceKind(info.type);
        line = QStringLiteral("Интернет:\t%1%2")
                   .arg(info.humanReadableName,
                        kind.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(kind));
    }
    return line;
}
} // namespace

TextPrinterDocument PrintDocumentFormatter::welcome(const CashboxStatus &status) const
{
    const QString logoPath = AppDirectories().logoPath();
    installLogo(logoPath);

    DocumentBlock logo(format(0, CENTER));
    logo.setType(DocumentBlock::Image);
    PrintBitmap bitmap;
    // The bitmap is given the file's name, which is why installLogo runs before the block is
    // built.
    bitmap.setFileName(logoPath);
    logo.setBitmap(bitmap);

    const ModelData model = status.modelData();
    PrintFormat textFormat = format(FONT_MIDDLE, CENTER_BOLD);
    // One full row of stars. Its length depends on the font, so the format must be complete before
    // charsPerLine is asked.
    const QString stars(textFormat.charsPerLine(), QLatin1Char('*'));
    QStringList lines{stars, QStringLiteral("%1 %2").arg(model.modelName(), model.version())};
    if (!model.serial().isEmpty())
        lines << QStringLiteral("%1\t%2").arg(tr("ЗН"), model.serial());
    lines << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy\thh:mm:ss")) << stars;
    const DocumentBlock identity(lines, textFormat);

    lines.clear();
    // Without a registration the last block holds only the IP addresses and keeps the bold
    // attribute. The data is taken from the status here, not from the formatter's own copy.
    if (status.isFiscalized()) {
        textFormat.setFlags(CENTER);
        const RegData reg = status.regData();
        lines << reg.ownerName() << reg.address() << reg.place()
              << QStringLiteral("ИНН\t%1").arg(reg.ownerInn())
              << QStringLiteral("РНМ\t%1").arg(reg.regNumber());
    }
    // A block has a single format, so the smaller font applies to the owner's lines above as well
    // as to the addresses.
    textFormat.setFont(FONT_NORMAL);
    for (const QString &address : status.dev().ipAddresses()) {
        if (!address.trimmed().isEmpty())
            lines << QStringLiteral("IP\t%1").arg(address);
    }
    return TextPrinterDocument(DocumentBlocks{logo, identity, DocumentBlock(lines, textFormat)});
}

TextPrinterDocument PrintDocumentFormatter::selfTest(const CashboxStatus &status) const
{
    DocumentBlocks blocks = welcome(status).blocks();
    // The figures are those of the volume that holds the daemon's working folder. The available
    // bytes are what this process may use, which can be less than what is free.
    const QStorageInfo storage(AppDirectories().workDir());
    const PrintFormat codeFormat = format(FONT_MIDDLE, CENTER);
    blocks.append(DocumentBlock(QStringList{internetLine(), QStringLiteral("Доступно %1/%2 байт")
                                                                .arg(storage.bytesAvailable())
                                                                .arg(storage.bytesTotal())},
                                codeFormat));

    const ModelData model = status.modelData();
    DocumentBlock qrCode(codeFormat);
    qrCode.setQrCodeData(QStringLiteral("%1/%2/%3")
                             .arg(model.modelName(), model.version(), model.serial())
                             .toUtf8());
    blocks.append(qrCode);
    DocumentBlock barcode(codeFormat);
    // The barcode is given one byte per character, hence Latin-1, where the QR code above takes
    // UTF-8. A character outside Latin-1 would not survive the conversion.
    barcode.setBarcodeData(model.serial().toLatin1(), BarcodeNames::Code128);
    blocks.append(barcode);

    const PrintFormat titleFormat = format(FONT_LARGE, CENTER);
    // Prepended, so the title stands above the logo that welcome puts first; the closing line goes
    // below the barcode.
    blocks.prepend(DocumentBlock(tr("ТЕСТИРОВАНИЕ ПО"), titleFormat));
    blocks.append(DocumentBlock(tr("УСПЕШНО!"), titleFormat));
    return TextPrinterDocument(blocks);
}

TextPrinterDocument PrintDocumentFormatter::serialWritten(const CashboxStatus &status) const
{
    TextPrinterDocument document = welcome(status);
    document.append(DocumentBlock(tr("Заводской номер успешно записан"),
                                  format(FONT_MIDDLE, CENTER_BOLD_INVERSE)));
    return document;
}
