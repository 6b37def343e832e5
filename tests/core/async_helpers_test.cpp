/*
 * Checks the coroutine helpers against a virtual clock. attempt turns a task's outcome into a
 * Failure, withTimeLimit races work against a deadline, secondsText formats durations and
 * VirtualClock fires timers by deadline. Each case builds a fresh VirtualClock, runs the coroutine
 * with runVirtual, then reads elapsed() and waits() to see which timers were set and when the
 * answer came. fireTheRest then fires whatever timers are still pending, so a test can count the
 * timers that outlived the answer and confirm that the work still ran to its end.
 */
#include "support/event_loop.h"

#include "core/async/attempt.h"
#include "core/async/seconds_text.h"
#include "core/async/time_limit.h"
#include "core/async/virtual_clock.h"
#include "core/printer/printer_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <algorithm>

using namespace zorvi;
using namespace zorvi::testing;
using namespace std::chrono_literals;

namespace {

// Work that takes `duration` of virtual time, then fails with `failure` or gives 7.
Task<int> work(VirtualClock &clock, Milliseconds duration, const char *failure, bool &ended)
{
    // A zero duration sets no timer, so the clock's waits() list only gets an entry when the work
    // really waits; the expected waits in the time-limit test are built on this.
    if (duration > 0ms)
        co_await clock.delay(duration);
    // Set before any throw, so callers can tell that the work reached its end even when it fails.
    ended = true;
    if (failure)
        throw ZorviError(QString::fromUtf8(failure));
    co_return 7;
}

// The value as text, or the error's text.
Task<QString> outcomeText(Task<int> task)
{
    // Only ZorviError is turned into text; any other exception still leaves the task.
    try {
        co_return QString::number(co_await std::move(task));
    } catch (const ZorviError &error) {
        co_return error.text();
    }
}

// Fires what is left in the clock; how many timers that was.
int fireTheRest(VirtualClock &clock)
{
    int fired = 0;
    // Posted work is drained before each fireNext and after it, so coroutines resumed by a timer
    // run before the next timer is fired; the loop ends once fireNext returns false.
    for (drainPostedWork(); clock.fireNext(); drainPostedWork())
        ++fired;
    return fired;
}

} // namespace

TEST(Attempt, GivesWhatTheTaskThrewOrNoneOnceItFinished)
{
    struct Row {
        const char *what;
        Milliseconds duration;
        const char *failure;
    };
    const Row rows[] = {
        {"finishes at once", 0ms, nullptr},
        {"finishes after a wait", 5s, nullptr},
        {"throws at once", 0ms, "refused"},
        {"throws after a wait", 5s, "went away"},
    };
    for (const Row &row : rows) {
        VirtualClock clock;
        bool ended = false;
        // runVirtual drives the clock until the attempt completes, so elapsed() shows the work's
        // own wait of 0 or 5 s and no more.
        const Failure failure = runVirtual(clock, attempt(work(clock, row.duration, row.failure, ended)));
        EXPECT_TRUE(ended) << row.what;
        EXPECT_EQ(clock.elapsed(), row.duration) << row.what;
        EXPECT_EQ(bool(failure), row.failure != nullptr) << row.what;
        if (row.failure) {
            EXPECT_EQ(errorText(failure.exception), row.failure) << row.what;
        }
    }

    VirtualClock clock;
    // A Task<> with no value also works; a delay that ends normally gives an empty Failure.
    EXPECT_FALSE(runVirtual(clock, attempt(clock.delay(1s)))) << "a task without a value";
}

TEST(WithTimeLimit, TheFirstOfTheWorkAndTheLimitAnswersAndNoTimerOutlivesTheWait)
{
    struct Row {
        const char *what;
        Milliseconds workTakes;
        const char *failure;
        QString answer;
        Milliseconds answeredAt;
        // Timers still pending once answered: the work's own, when the limit came first.
        int timersLeft;
    };
    // Example, limit first: the work takes 15 s and the limit is 10 s, so "timed out" comes at 10
    // s, the work's 15 s timer is still pending, fireTheRest fires that one timer and elapsed ends
    // at 15 s. On a tie at 10 s the work wins because its timer was set first.
    const Row rows[] = {
        {"work done at once", 0ms, nullptr, "7", 0ms, 0},
        {"work first", 5s, nullptr, "7", 5s, 0},
        {"work fails first", 5s, "refused", "refused", 5s, 0},
        {"limit first", 15s, nullptr, "timed out", 10s, 1},
        {"limit first, the work fails later", 15s, "refused", "timed out", 10s, 1},
        {"work and limit due together: the work is older", 10s, nullptr, "7", 10s, 0},
    };
    for (const Row &row : rows) {
        VirtualClock clock;
        bool ended = false;
        Task<int> started = work(clock, row.workTakes, row.failure, ended);
        const QString answer = runVirtual(clock, outcomeText(withTimeLimit(clock, std::move(started), 10s,
                                                                             std::make_exception_ptr(ZorviError(QStringLiteral("timed out"))))));
        EXPECT_EQ(answer, row.answer) << row.what;
        EXPECT_EQ(clock.elapsed(), row.answeredAt) << row.what;
        // The work's delay is set before the 10 s limit, so it comes first in waits(); work that
        // takes 0 ms sets only the limit's timer.
        const std::vector<Milliseconds> waits = row.workTakes > 0ms ? std::vector{row.workTakes, 10000ms} : std::vector{10000ms};
        EXPECT_EQ(clock.waits(), waits) << row.what << ": the work starts before the limit";
        EXPECT_EQ(fireTheRest(clock), row.timersLeft) << row.what;
        EXPECT_TRUE(ended) << row.what << ": the work runs to its end";
        EXPECT_EQ(clock.elapsed(), std::max(row.answeredAt, row.workTakes)) << row.what;
    }
}

TEST(WithTimeLimit, WaitsForAFutureAndTheWaiterResumesFromTheEventLoop)
{
    VirtualClock clock;
    Future<> outcome;
    const Future<> limited = toFuture(withTimeLimit(clock, outcome, 10s, std::make_exception_ptr(ZorviError(QStringLiteral("timed out")))));
    clock.advance(3s);
    outcome.setDone();
    // limited completes only once posted work is drained, and by then no limit timer is left
    // pending.
    EXPECT_FALSE(limited.isDone()) << "resumed from the event loop, not from setDone";
    drainPostedWork();
    EXPECT_TRUE(limited.isDone());
    EXPECT_NO_THROW(limited.result());
    EXPECT_FALSE(clock.hasPendingTimers());
}

TEST(SecondsText, WritesTheShortestDecimal)
{
    // Trailing zeros are dropped: 250 ms gives 0.25 s, 500 ms gives 0.5 s, and whole seconds such
    // as 10 s have no decimal point.
    const std::pair<Milliseconds, const char *> rows[] = {
        {0ms, "0 s"}, {250ms, "0.25 s"}, {500ms, "0.5 s"}, {1500ms, "1.5 s"},
        {10s, "10 s"}, {20s, "20 s"}, {60s, "60 s"}, {100ms, "0.1 s"},
    };
    for (const auto &[duration, text] : rows)
        EXPECT_EQ(secondsText(duration), text) << duration.count();
}

TEST(VirtualClockTimers, FireByDeadlineThenInTheOrderSetAndNeverOnceDropped)
{
    VirtualClock clock;
    QStringList fired;
    auto a = clock.startTimer(30s, [&fired] { fired << "a"; });
    auto b = clock.startTimer(10s, [&fired] { fired << "b"; });
    auto dropped = clock.startTimer(20s, [&fired] { fired << "dropped"; });
    [](VirtualClock &clock, QStringList &fired) -> Task<> {
        co_await clock.delay(10s);
        fired << "delay";
    }(clock, fired);
    // At 10 s, b, the delay and c share a deadline and fire in the order they were set; dropped is
    // reset before its 20 s deadline, so it never fires, yet its 20 s wait stays in waits().
    auto c = clock.startTimer(10s, [&fired] { fired << "c"; });
    dropped.reset();

    clock.advance(10s);
    EXPECT_EQ(fired, QStringList({"b", "delay", "c"}));
    EXPECT_EQ(clock.elapsed(), 10s);
    clock.advance(100s);
    EXPECT_EQ(fired, QStringList({"b", "delay", "c", "a"}));
    EXPECT_EQ(clock.elapsed(), 110s);
    EXPECT_FALSE(clock.hasPendingTimers());
    EXPECT_EQ(clock.waits(), (std::vector<Milliseconds>{30s, 10s, 20s, 10s, 10s}));
    a.reset(); // after it fired: nothing to cancel
}

TEST(VirtualClockTimers, ATimerMayOutliveItsClock)
{
    auto clock = std::make_unique<VirtualClock>();
    // Destroying the clock first must neither fire this callback nor fail when the timer is reset
    // afterwards.
    auto timer = clock->startTimer(1s, [] { ADD_FAILURE() << "the clock is gone"; });
    clock.reset();
    timer.reset();
}
