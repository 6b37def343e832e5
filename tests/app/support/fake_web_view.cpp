/*
 * Appends each script the page runs to the shared record, then yields once to the event loop
 * before finishing.
 */
#include "support/fake_web_view.h"

#include "core/async/post.h"

namespace zorvi::testing {

Task<> FakeWebViewController::runJavaScript(const QString &script)
{
    auto record = m_record;
    record->scripts << script;
    co_await YieldToEventLoop{};
}

} // namespace zorvi::testing
