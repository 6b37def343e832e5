#include "async/post.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zorvi {

namespace {
int g_pending = 0;
}

void postToEventLoop(std::function<void()> work)
{
    ++g_pending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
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
