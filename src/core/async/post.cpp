#include "async/post.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zorvi {

void postToEventLoop(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace zorvi
