#include "core/async/post.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace zorvi {

namespace {

std::atomic<int> g_pending{0};

// Work may be posted from other threads (a system library's callback thread, a blocking call
// in a pool) at any moment, also while the application object is being destroyed at exit.
// The post routine below runs first thing in the application object's destructor; after it,
// work is dropped instead of being posted to an object that is going away.
std::mutex g_mutex;
bool g_routineAdded = false;
bool g_applicationGone = false;

void closeMailbox()
{
    std::lock_guard lock(g_mutex);
    g_applicationGone = true;
}

} // namespace

void postToEventLoop(std::function<void()> work)
{
    std::lock_guard lock(g_mutex);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || g_applicationGone)
        return;
    if (!g_routineAdded) {
        g_routineAdded = true;
        qAddPostRoutine(closeMailbox);
    }
    ++g_pending;
    QMetaObject::invokeMethod(
        application,
        [work = std::move(work)] {
            --g_pending;
            work();
        },
        Qt::QueuedConnection);
}

int pendingPostedWork()
{
    return g_pending;
}

} // namespace zorvi
