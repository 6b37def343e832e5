#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace zorvi {

// The value of a stream provider: waiting for its first value, a value, or an error. An error that
// follows a value keeps that value.
template<typename T>
struct AsyncValue {
    enum class State { loading, data, error };

    State state = State::loading;
    std::optional<T> value;
    QString error;

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T v) { return AsyncValue{State::data, std::move(v), {}}; }
    AsyncValue withError(QString message) const { return AsyncValue{State::error, value, std::move(message)}; }

    bool operator==(const AsyncValue &) const = default;
};

} // namespace zorvi
