#pragma once

#include <QString>

#include <optional>

namespace zorvi::testing {

// The values the store writer writes, one per round: large enough that a write takes a while,
// each telling its round and its length, so a torn value shows.
inline QString storeWriterValue(int round)
{
    return QStringLiteral("%1:").arg(round) + QString(16 * 1024 + (round % 13) * 1024, QChar(u'a' + round % 26));
}

// The round `value` was written in, when it is whole.
inline std::optional<int> storeWriterRound(const QString &value)
{
    bool ok = false;
    const int round = value.section(u':', 0, 0).toInt(&ok);
    if (!ok || round < 0 || value != storeWriterValue(round))
        return std::nullopt;
    return round;
}

constexpr const char *kStoreWriterKey = "configured_local_printers_v1";
constexpr const char *kStoreWriterOtherKey = "other";

} // namespace zorvi::testing
