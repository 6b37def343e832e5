/*
 * Parses an address text into a Uri, checking the scheme, user information, host and port against
 * the character sets of RFC 3986 and refusing anything that fails. tryParse reads left to right:
 * an optional scheme ended by ":", then an authority after "//" that parseAuthority splits into
 * user information, host and port, then the path up to "?" or "#". Query and fragment are not kept
 * apart; they stay only in the full text. parseAuthority writes host and port straight into the
 * Uri it is given, and any failed check makes tryParse return no address. Host text is folded to
 * ASCII lower case, and registered names have escapes of unreserved characters decoded.
 */
#include "core/shell/uri.h"

#include <QList>

namespace zorvi {

namespace {

bool isAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Expects a hex digit. OR-ing 0x20 folds "A"–"F" onto "a"–"f", so "C" (0x43) becomes "c" (0x63)
// and yields 12.
int hexValue(QChar c)
{
    if (isDigit(c))
        return c.unicode() - u'0';
    return (c.unicode() | 0x20) - u'a' + 10;
}

bool isUnreserved(QChar c)
{
    return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelim(QChar c)
{
    switch (c.unicode()) {
    case u'!': case u'$': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u'+': case u',': case u';': case u'=':
        return true;
    default:
        return false;
    }
}

// Only A–Z are changed; every other character, non-ASCII included, stays as written.
QString asciiLower(QStringView text)
{
    QString lower = text.toString();
    for (QChar &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() | 0x20);
    return lower;
}

// A scheme is a letter followed by letters, digits, "+", "-" or ".". An empty scheme fails, so
// ":x" does not parse at all.
bool isScheme(QStringView text)
{
    if (text.isEmpty() || !isAlpha(text.front()))
        return false;
    for (QChar c : text)
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return false;
    return true;
}

// Each "%" must start a complete escape; every other character must satisfy `allowed`.
template<typename Allowed>
bool isEscapedText(QStringView text, Allowed allowed)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%') {
            // A "%" in either of the last two positions fails. For "a%4" (size 3, i = 1), 3 >= 3
            // returns false.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            // Skips the two hex digits so they are not tested against `allowed`.
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

// A registered name with escapes of unreserved characters decoded. Any other escape would be
// decoded differently by different readers (a "/" or "@" or a byte of a non-ASCII name), so such a
// host has no reading we can vouch for.
std::optional<QString> decodeRegName(QStringView text)
{
    // After this check every "%" is followed by two hex digits, so the loop below reads text[i +
    // 1] and text[i + 2] without bounds checks.
    if (!isEscapedText(text, [](QChar c) { return isUnreserved(c) || isSubDelim(c); }))
        return std::nullopt;
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            decoded.append(text[i]);
            continue;
        }
        // "%7E" gives 7 * 16 + 14 = 126, "~", which is kept. "%2F" gives "/", which rejects the
        // host.
        const QChar c(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        if (!isUnreserved(c))
            return std::nullopt;
        decoded.append(c);
        i += 2;
    }
    // Lowered after decoding, so "%41" and "a" give the same host, "a".
    return asciiLower(decoded);
}

// Accepts one to three digits with no leading zero and a value of at most 255: "0" and "255" pass,
// "010" and "256" fail.
bool isDecOctet(QStringView text)
{
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    if (text.size() > 1 && text.front() == u'0')
        return false;
    return text.toInt() <= 255;
}

bool isIPv4(QStringView text)
{
    // "1.2.3" gives three parts and "1.2.3.4." gives five (the last one empty); both fail.
    const auto parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (QStringView part : parts)
        if (!isDecOctet(part))
            return false;
    return true;
}

// Counts the 16-bit pieces of one side of "::"; an IPv4 tail counts as two.
bool countIPv6Pieces(QStringView text, bool allowIPv4Tail, int &count)
{
    // An empty side counts zero pieces, as the head of "::1" does. An empty piece anywhere else,
    // such as a trailing ":", fails the size check below.
    count = 0;
    if (text.isEmpty())
        return true;
    const auto pieces = text.split(u':');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        if (allowIPv4Tail && i == pieces.size() - 1 && piece.contains(u'.')) {
            if (!isIPv4(piece))
                return false;
            count += 2;
            continue;
        }
        if (piece.isEmpty() || piece.size() > 4)
            return false;
        for (QChar c : piece)
            if (!isHexDigit(c))
                return false;
        ++count;
    }
    return true;
}

bool isIPv6(QStringView text)
{
    const qsizetype gap = text.indexOf(u"::");
    int head = 0;
    int tail = 0;
    if (gap < 0)
        return countIPv6Pieces(text, true, head) && head == 8;
    // Searching from gap + 1 also catches ":::". In "1:::2", gap is 1 and a second "::" is found
    // at 2.
    if (text.indexOf(u"::", gap + 1) >= 0)
        return false;
    // The head may not end in IPv4. "::" stands for at least one zero piece, so the sides may hold
    // at most seven: "1:2:3:4:5:6:7::" passes, while eight pieces plus "::" fail.
    return countIPv6Pieces(text.first(gap), false, head) && countIPv6Pieces(text.sliced(gap + 2), true, tail)
        && head + tail <= 7;
}

bool parseAuthority(QStringView authority, Uri &uri)
{
    QStringView hostPort = authority;
    // Splits at the first "@". A second "@" lands in the host, and decodeRegName rejects it.
    const qsizetype at = authority.indexOf(u'@');
    if (at >= 0) {
        const QStringView userInfo = authority.first(at);
        // User information is only checked; nothing of it is stored in the Uri.
        if (!isEscapedText(userInfo, [](QChar c) { return isUnreserved(c) || isSubDelim(c) || c == u':'; }))
            return false;
        hostPort = authority.sliced(at + 1);
    }

    QStringView portText;
    bool hasPort = false;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            return false;
        // A zone such as "%25eth0" makes the literal fail isIPv6, because "%" is no hex digit.
        const QStringView literal = hostPort.sliced(1, close - 1);
        // Future IP literals name no host any browser can reach; they must not pass for domain names.
        if (!isIPv6(literal))
            return false;
        uri.host = asciiLower(literal);
        const QStringView rest = hostPort.sliced(close + 1);
        if (!rest.isEmpty()) {
            // After "]" only ":port" may follow, so "[::1]x" fails.
            if (rest.front() != u':')
                return false;
            hasPort = true;
            portText = rest.sliced(1);
        }
    } else {
        // A registered name cannot hold ":", so the last colon is taken as the port separator.
        // "a:b:80" leaves the host "a:b", which decodeRegName rejects.
        const qsizetype colon = hostPort.lastIndexOf(u':');
        QStringView hostText = hostPort;
        if (colon >= 0) {
            hasPort = true;
            portText = hostPort.sliced(colon + 1);
            hostText = hostPort.first(colon);
        }
        const std::optional<QString> host = decodeRegName(hostText);
        if (!host)
            return false;
        uri.host = *host;
    }

    // "host:" with an empty port parses and leaves the port unset.
    if (hasPort && !portText.isEmpty()) {
        // Five digits at most keeps toInt within int. "00080" reads as 80, while "65536" fails the
        // range check.
        if (portText.size() > 5)
            return false;
        for (QChar c : portText)
            if (!isDigit(c))
                return false;
        const int port = portText.toInt();
        if (port > 65535)
            return false;
        uri.port = port;
    }
    return true;
}

// Returns text.size() when no character matches, so callers can slice to the end without a special
// case.
qsizetype findAny(QStringView text, qsizetype from, QStringView characters)
{
    for (qsizetype i = from; i < text.size(); ++i)
        if (characters.contains(text[i]))
            return i;
    return text.size();
}

} // namespace

std::optional<Uri> Uri::tryParse(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;

    Uri uri;
    uri.text = text.toString();
    qsizetype pos = 0;

    // A ":" counts as a scheme end only when it comes before any "/", "?" or "#". "a/b:c" has no
    // scheme and is read as a relative path.
    const qsizetype schemeEnd = findAny(text, 0, u":/?#");
    if (schemeEnd < text.size() && text[schemeEnd] == u':') {
        // A first segment holding ":" is a scheme or nothing: a relative reference may not start so.
        const QStringView scheme = text.first(schemeEnd);
        if (!isScheme(scheme))
            return std::nullopt;
        uri.scheme = asciiLower(scheme);
        pos = schemeEnd + 1;
    }

    // A scheme-less "//host/p" also gets an authority.
    if (text.sliced(pos).startsWith(u"//")) {
        pos += 2;
        const qsizetype authorityEnd = findAny(text, pos, u"/?#");
        uri.hasAuthority = true;
        if (!parseAuthority(text.sliced(pos, authorityEnd - pos), uri))
            return std::nullopt;
        pos = authorityEnd;
    }

    const qsizetype pathEnd = findAny(text, pos, u"?#");
    uri.path = text.sliced(pos, pathEnd - pos).toString();
    return uri;
}

} // namespace zorvi
