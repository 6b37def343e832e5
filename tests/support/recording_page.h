#pragma once

#include "core/async/virtual_clock.h"
#include "core/shell/print_bridge_dispatcher.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zorvi::testing {

// A web view page that keeps every script it takes and can refuse some. By default it takes a
// script from the event loop, as the web view does; a page that takes it at once (yieldBeforeTaking
// off) suits real-time paths where only the scripts matter.
class RecordingPage final : public BridgePage
{
public:
    // With a clock, the virtual time at which each script was taken goes to takenAt.
    explicit RecordingPage(const VirtualClock *clock = nullptr) : m_clock(clock) {}

    QStringList scripts;
    std::vector<Milliseconds> takenAt;
    // What currentUrl() answers: no value when the page cannot tell.
    std::optional<QString> current;
    // The next this many scripts are refused by the web view.
    int refuseScripts = 0;
    bool yieldBeforeTaking = true;

    Task<> runJavaScript(QString script) override;
    std::optional<QString> currentUrl() const override { return current; }

private:
    const VirtualClock *m_clock;
};

} // namespace zorvi::testing
