/*
 * Lists the USB printers claimed by the kernel's printer driver by reading their sysfs entries
 * under class/usbmisc. For each entry it builds the device node path, decimal vendor and product
 * ids, serial, port and a readable name, plus a list of unit names. It then renames printers that
 * share a name to the first unit name that no sibling shares. Attribute reads that fail simply
 * yield empty fields, so a partial sysfs tree still produces a device. The static helpers turn a
 * failed open into user-facing text and recognise the unit-name suffixes that devices() appends.
 */
#include "platform/usblp_devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace zorvi {

namespace {

// An unopenable file gives an empty array, and at most `limit` bytes are read, so callers treat a
// missing attribute as an empty value.
QByteArray readAttribute(const QString &path, qint64 limit = 4096)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

QString readText(const QString &path)
{
    return QString::fromUtf8(readAttribute(path)).trimmed();
}

// Sysfs writes ids as four hex digits; the printer record keeps them in decimal.
QString decimalId(const QString &hex)
{
    bool ok = false;
    // Parsed as hex, so "04b8" becomes "1208"; text that is not hex gives an empty string rather
    // than 0.
    const uint value = hex.toUInt(&ok, 16);
    return ok ? QString::number(value) : QString();
}

int nodeNumber(const QString &entry)
{
    // Skips the "lp" prefix, so "lp12" gives 12; the sort below is numeric, putting lp2 before
    // lp10, which string order would not.
    return entry.mid(2).toInt();
}

} // namespace

UsblpDevices::UsblpDevices(QString sysRoot, QString devRoot) : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot)) {}

QString UsblpDevices::nameFromDeviceId(const QByteArray &deviceId)
{
    // The wire format starts with two length bytes (the high one is zero for any real id);
    // the driver's file leaves them out, a raw copy does not.
    QByteArray body = deviceId;
    if (body.size() >= 2 && body[0] == '\0')
        body.remove(0, 2);
    QString text = QString::fromLatin1(body);
    // Drops control characters, including any left-over length byte, so they cannot end up in a
    // key or a name.
    text.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")));
    QString manufacturer;
    QString model;
    for (const QString &field : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = field.indexOf(u':');
        if (colon < 0)
            continue;
        // Keys are compared in upper case, so "mfg:" and "Model:" match too.
        const QString key = field.left(colon).trimmed().toUpper();
        const QString value = field.mid(colon + 1).trimmed();
        if (key == u"MFG" || key == u"MANUFACTURER")
            manufacturer = value;
        else if (key == u"MDL" || key == u"MODEL")
            model = value;
    }
    if (model.isEmpty())
        return manufacturer;
    // Avoids doubling the manufacturer: MFG "Acme" with MDL "Acme R1" gives "Acme R1", while MDL
    // "R1" gives "Acme R1" from the line below.
    if (manufacturer.isEmpty() || model.startsWith(manufacturer, Qt::CaseInsensitive))
        return model;
    return manufacturer + u' ' + model;
}

QString UsblpDevices::openErrorText(const QString &nodePath, int errorNumber)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return QStringLiteral("No permission to write to the USB printer %1. Add your user to the 'lp' group "
                              "(sudo usermod -aG lp $USER), then log out and in again.")
            .arg(nodePath);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("The USB printer %1 is no longer attached. Check its cable and power.").arg(nodePath);
    case EBUSY:
        return QStringLiteral("The USB printer %1 is in use by another program.").arg(nodePath);
    default:
        return QStringLiteral("Cannot open the USB printer %1: %2").arg(nodePath, QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

std::vector<UsblpDevices::Device> UsblpDevices::devices() const
{
    const QDir classDir(m_sysRoot + QStringLiteral("/class/usbmisc"));
    QStringList entries = classDir.entryList({QStringLiteral("lp*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Entries whose suffix is not a number are dropped here, so nodeNumber only ever sees "lp"
    // followed by digits.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QString &entry) {
                                     bool ok = false;
                                     entry.mid(2).toInt(&ok);
                                     return !ok;
                                 }),
                  entries.end());
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) { return nodeNumber(a) < nodeNumber(b); });

    std::vector<Device> found;
    std::map<QString, std::vector<std::size_t>> byModel;
    for (const QString &entry : entries) {
        const QString entryPath = classDir.filePath(entry);
        // <entry>/device is the printer interface; its parent is the USB device with the ids and strings.
        const QString interfacePath = QFileInfo(entryPath + QStringLiteral("/device")).canonicalFilePath();
        // The parent directory of the canonical interface path is the USB device; it stays empty
        // when the interface link cannot be resolved.
        const QString usbDevicePath = interfacePath.isEmpty() ? QString() : QFileInfo(interfacePath).path();

        Device device;
        QString devName;
        for (const QString &line : readText(entryPath + QStringLiteral("/uevent")).split(u'\n'))
            if (line.startsWith(u"DEVNAME="))
                devName = line.mid(8);
        // DEVNAME is relative to the device root, so "usb/lp0" becomes "/dev/usb/lp0"; without it,
        // the node is assumed to be usb/<entry>.
        device.nodePath = m_devRoot + u'/' + (devName.isEmpty() ? QStringLiteral("usb/") + entry : devName);

        QString name;
        if (!interfacePath.isEmpty())
            name = nameFromDeviceId(readAttribute(interfacePath + QStringLiteral("/ieee1284_id")));
        if (!usbDevicePath.isEmpty()) {
            device.vendorId = decimalId(readText(usbDevicePath + QStringLiteral("/idVendor")));
            device.productId = decimalId(readText(usbDevicePath + QStringLiteral("/idProduct")));
            device.serial = readText(usbDevicePath + QStringLiteral("/serial"));
            device.port = QFileInfo(usbDevicePath).fileName();
            if (name.isEmpty()) {
                const QString manufacturer = readText(usbDevicePath + QStringLiteral("/manufacturer"));
                const QString product = readText(usbDevicePath + QStringLiteral("/product"));
                // This follows the same rule as nameFromDeviceId: product alone when it already
                // starts with the manufacturer or the manufacturer is empty, the manufacturer
                // alone when there is no product, otherwise both joined.
                name = product.isEmpty() || product.startsWith(manufacturer, Qt::CaseInsensitive) || manufacturer.isEmpty()
                           ? (product.isEmpty() ? manufacturer : product)
                           : manufacturer + u' ' + product;
            }
        }
        if (name.isEmpty())
            name = QStringLiteral("USB Printer");
        device.name = name;
        if (!device.serial.isEmpty())
            device.unitNames << QStringLiteral("%1 (SN %2)").arg(name, device.serial);
        if (!device.port.isEmpty())
            device.unitNames << QStringLiteral("%1 (USB %2)").arg(name, device.port);
        // This candidate is always added last, so every device has at least one unit name to fall
        // back on.
        device.unitNames << QStringLiteral("%1 (%2)").arg(name, entry);
        // Records the index under the plain name before pushing, so the index equals this device's
        // position in `found`.
        byModel[name].push_back(found.size());
        found.push_back(device);
    }

    // Printers of the same model must stay apart, since a printer is opened by its name, and
    // each must keep its name whatever order the kernel found them in: each is named by the
    // first of its unit names that no sibling shares (the serial number, else the USB port,
    // else the device node, which is always distinct).
    for (const auto &[model, members] : byModel) {
        // A printer whose name is unique keeps its plain name.
        if (members.size() < 2)
            continue;
        for (std::size_t index : members) {
            Device &device = found[index];
            for (const QString &candidate : device.unitNames) {
                const bool shared = std::any_of(members.begin(), members.end(), [&](std::size_t other) {
                    // A candidate is shared if any other member lists the same string; two units
                    // with the same serial both skip to their USB port names.
                    return other != index && found[other].unitNames.contains(candidate);
                });
                if (!shared) {
                    device.name = candidate;
                    break;
                }
            }
        }
    }
    return found;
}

bool UsblpDevices::isUnitName(const QString &name)
{
    // Matches only at the end of the name: " (SN …)", " (USB <port>)" with no parentheses inside,
    // or " (lp<digits>)".
    static const QRegularExpression pattern(QStringLiteral(R"( \((SN .+|USB [^()]+|lp[0-9]+)\)$)"));
    return pattern.match(name).hasMatch();
}

} // namespace zorvi
