#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zorvi {

// An address as the domain policy judges it: the parts of an RFC 3986 reference that decide
// where a web view goes, plus the text it came from.
//
// Parsing is strict wherever a browser and this parser could disagree about the host: the
// scheme, user information, host and port must use only the characters RFC 3986 allows there
// (no white space, backslashes, non-ASCII letters or stray "@"), so a text that a browser
// would read with another host than ours does not parse at all. Path, query and fragment are
// never judged (except the path of "about" addresses) and are taken as they come.
struct Uri {
    // Lower case; empty for a relative reference.
    QString scheme;
    // Lower case, percent-escapes of unreserved characters decoded; for an IPv6 literal the text
    // between the brackets; empty when there is no authority.
    QString host;
    bool hasAuthority = false;
    std::optional<int> port;
    // As written, without decoding.
    QString path;
    QString text;

    // No address when the text is not an RFC 3986 reference, or its host cannot be read
    // unambiguously: a percent-escape other than of an unreserved character, a port above
    // 65535, an IPv6 zone or a future ("v1.…") IP literal.
    static std::optional<Uri> tryParse(QStringView text);

    QString toString() const { return text; }
    bool operator==(const Uri &) const = default;
};

} // namespace zorvi
