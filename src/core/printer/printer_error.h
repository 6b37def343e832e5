#pragma once

#include <QString>

#include <exception>
#include <optional>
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

// A copy of the error when it is an `E`: for the few failures that callers tell apart.
template<typename E>
std::optional<E> errorAs(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

template<typename E>
bool isError(const std::exception_ptr &error)
{
    return errorAs<E>(error).has_value();
}

} // namespace zorvi
