#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace zorvi {

// Receipt printers attached by USB and claimed by the kernel's printer driver: their sysfs
// entries under <sysRoot>/class/usbmisc/lp* and device nodes under <devRoot>/usb/lp*. Both
// roots are parameters so that a test can lay out a tree of its own.
class UsblpDevices
{
public:
    struct Device {
        QString name;     // readable and unique among the devices listed together
        QString nodePath; // e.g. /dev/usb/lp0
        QString vendorId; // decimal text, empty when unknown
        QString productId;
        QString serial;
        QString port; // the USB port path, e.g. 1-1.2, empty when unknown
        // The names this very unit is listed under beside another printer of the same model:
        // the model with its serial number, with its USB port, with its device node.
        QStringList unitNames;
    };

    explicit UsblpDevices(QString sysRoot = QStringLiteral("/sys"), QString devRoot = QStringLiteral("/dev"));

    // Every device in the order of its node number. Reading sysfs is quick; no device is opened.
    std::vector<Device> devices() const;

    // Manufacturer and model from an IEEE 1284 device id ("MFG:…;MDL:…;"); empty when it has neither.
    static QString nameFromDeviceId(const QByteArray &deviceId);
    // What the user reads when the device node cannot be opened for writing.
    static QString openErrorText(const QString &nodePath, int errorNumber);
    // Whether `name` is one of the unit names above: it picked one printer among several alike.
    static bool isUnitName(const QString &name);

private:
    QString m_sysRoot;
    QString m_devRoot;
};

} // namespace zorvi
