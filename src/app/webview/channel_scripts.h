#pragma once

#include <QString>

namespace zorvi {

// The two halves of a JavaScript channel, both injected into the top frame only, at document start.
//
// A message handler registered in the page's own script world could be reached from every frame,
// cross-origin ones included, and the engine does not say which frame posted. So the handler
// lives in a script world of its own, which only our relay script runs in, and the relay runs in
// the top frame alone. The page's `window.<name>.postMessage(text)` hands the text to the relay
// with a DOM event on the top document, which other origins cannot dispatch on.
struct ChannelScripts {
    // The script world of the handler and the relay.
    static const char *worldName();
    // Page side, in the page's own world: `window.<name>.postMessage(text)`.
    static QString pageScript(const QString &name);
    // Relay, in the handler's world: passes each text on to `webkit.messageHandlers.<name>`, a
    // text longer than `maxLength` cut to its first `maxLength` + 1 code units.
    static QString relayScript(const QString &name, qsizetype maxLength);
};

} // namespace zorvi
