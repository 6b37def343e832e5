#pragma once

#include "core/printer/printer_error.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvi::testing {

// The error text of a task expected to fail with ZorviError; fails the test when it succeeds.
template<typename T>
QString failureText(Task<T> &&task, Milliseconds limit = std::chrono::seconds(20))
{
    try {
        runReal(std::move(task), limit);
    } catch (const ZorviError &error) {
        return error.text();
    }
    ADD_FAILURE() << "expected a ZorviError";
    return {};
}

} // namespace zorvi::testing
