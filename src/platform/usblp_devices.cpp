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
    const uint value = hex.toUInt(&ok, 16);
    return ok ? QString::number(value) : QString();
}

int nodeNumber(const QString &entry)
{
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
    text.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")));
    QString manufacturer;
    QString model;
    for (const QString &field : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = field.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = field.left(colon).trimmed().toUpper();
        const QString value = field.mid(colon + 1).trimmed();
        if (key == u"MFG" || key == u"MANUFACTURER")
            manufacturer = value;
        else if (key == u"MDL" || key == u"MODEL")
            model = value;
    }
    if (model.isEmpty())
        return manufacturer;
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
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QString &entry) {
                                     bool ok = false;
                                     entry.mid(2).toInt(&ok);
                                     return !ok;
                                 }),
                  entries.end());
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) { return nodeNumber(a) < nodeNumber(b); });

    std::vector<Device> found;
    std::map<QString, int> nameCount;
    for (const QString &entry : entries) {
        const QString entryPath = classDir.filePath(entry);
        // <entry>/device is the printer interface; its parent is the USB device with the ids and strings.
        const QString interfacePath = QFileInfo(entryPath + QStringLiteral("/device")).canonicalFilePath();
        const QString usbDevicePath = interfacePath.isEmpty() ? QString() : QFileInfo(interfacePath).path();

        Device device;
        QString devName;
        for (const QString &line : readText(entryPath + QStringLiteral("/uevent")).split(u'\n'))
            if (line.startsWith(u"DEVNAME="))
                devName = line.mid(8);
        device.nodePath = m_devRoot + u'/' + (devName.isEmpty() ? QStringLiteral("usb/") + entry : devName);

        QString name;
        if (!interfacePath.isEmpty())
            name = nameFromDeviceId(readAttribute(interfacePath + QStringLiteral("/ieee1284_id")));
        if (!usbDevicePath.isEmpty()) {
            device.vendorId = decimalId(readText(usbDevicePath + QStringLiteral("/idVendor")));
            device.productId = decimalId(readText(usbDevicePath + QStringLiteral("/idProduct")));
            device.serial = readText(usbDevicePath + QStringLiteral("/serial"));
            if (name.isEmpty()) {
                const QString manufacturer = readText(usbDevicePath + QStringLiteral("/manufacturer"));
                const QString product = readText(usbDevicePath + QStringLiteral("/product"));
                name = product.isEmpty() || product.startsWith(manufacturer, Qt::CaseInsensitive) || manufacturer.isEmpty()
                           ? (product.isEmpty() ? manufacturer : product)
                           : manufacturer + u' ' + product;
            }
        }
        if (name.isEmpty())
            name = QStringLiteral("USB Printer");
        // Two printers of the same model must stay apart, since a printer is opened by its name.
        if (nameCount[name]++ > 0)
            name += QStringLiteral(" (%1)").arg(entry);
        device.name = name;
        found.push_back(device);
    }
    return found;
}

} // namespace zorvi
