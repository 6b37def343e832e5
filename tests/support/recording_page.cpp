/*
 * Keeps each script the page takes, after an optional yield, and refuses a set number of scripts
 * first.
 */
#include "support/recording_page.h"

#include "core/async/post.h"
#include "core/printer/printer_error.h"

namespace zorvi::testing {

Task<> RecordingPage::runJavaScript(QString script)
{
    if (yieldBeforeTaking)
        co_await YieldToEventLoop{};
    // A refused script is neither kept nor given a timestamp.
    if (refuseScripts > 0) {
        --refuseScripts;
        throw ZorviError(QStringLiteral("web view refused the script"));
    }
    scripts << script;
    if (m_clock)
        takenAt.push_back(m_clock->elapsed());
}

} // namespace zorvi::testing
