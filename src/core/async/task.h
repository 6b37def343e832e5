#pragma once

#include <QCoro/QCoroTask>

namespace zorvi {

// Every asynchronous operation of the system is a coroutine on Qt's event loop.
// Tasks start eagerly and keep running when their handle is dropped.
template<typename T = void>
using Task = QCoro::Task<T>;

} // namespace zorvi
