#pragma once

#include "core/json/json.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

namespace zorvi {

// A caller passed a value that the operation refuses; names the argument and keeps the value.
class InvalidArgumentError : public std::invalid_argument
{
public:
    InvalidArgumentError(QString name, QString message, QString invalidValue);

    const QString &name() const { return _name; }
    const QString &message() const { return _message; }
    const QString &invalidValue() const { return _invalidValue; }

private:
    QString _name;
    QString _message;
    QString _invalidValue;
};

// The script that calls the page's global function `callbackName` with `arguments`, each encoded
// as compact JSON, and does nothing when the page has no such function:
//
//   if (typeof window.NAME === "function") {
//     window.NAME(ARG, ARG);
//   }
//
// This is the one place where host data becomes page code. The name must be a plain ASCII
// identifier (else InvalidArgumentError "callbackName" / "Invalid callback"). Strings are escaped
// beyond what JSON needs — "<" and U+2028/U+2029 as \uXXXX — so the text is also safe inside an
// HTML script element and in script engines that end lines there; ill-formed UTF-8 becomes U+FFFD.
// A "__proto__" key is written ["__proto__"], so it reaches the page as a member like any other
// rather than as the object's prototype.
QString buildWindowCallback(const QString &callbackName, const std::vector<Json> &arguments);

// One argument as it appears in the script.
std::string encodeCallbackArgument(const Json &argument);

} // namespace zorvi
