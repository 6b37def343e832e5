#pragma once

#include <QString>

#include <stdexcept>

namespace zorvi {

// An error whose text is shown in log lines; thrown by transports, stores and operations.
class ZorviError : public std::runtime_error
{
public:
    explicit ZorviError(const QString &text) : std::runtime_error(text.toStdString()) {}
    explicit ZorviError(const std::string &text) : std::runtime_error(text) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The text of any exception, as written after the colon of an error line.
QString errorText(const std::exception_ptr &error);

} // namespace zorvi
