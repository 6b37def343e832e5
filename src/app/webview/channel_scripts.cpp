/*
 * Produces the two injected JavaScript sources of a channel as text. The channel name and its DOM
 * event name ("zorvi-channel:" plus the name) are embedded as JSON string literals, so a name
 * enters the script as data, not code. The relay script runs in the world named by worldName().
 */
#include "app/webview/channel_scripts.h"

#include "core/json/json.h"

namespace zorvi {

namespace {

// Json's dump of a string gives a double-quoted, escaped literal; for example, print becomes
// "print" with its quotes.
QString jsString(const QString &text)
{
    return QString::fromStdString(Json(text.toStdString()).dump());
}

QString eventName(const QString &name)
{
    return QStringLiteral("zorvi-channel:") + name;
}

} // namespace

const char *ChannelScripts::worldName()
{
    return "zorvi-bridge";
}

QString ChannelScripts::pageScript(const QString &name)
{
    // The page may later replace dispatchEvent or CustomEvent; the originals are taken first.
    return QStringLiteral(R"JS((function () {
  var dispatch = EventTarget.prototype.dispatchEvent;
  var MessageEvent = CustomEvent;
  var target = document;
  var eventName = %2;
  window[%1] = {
    postMessage: function (text) {
      dispatch.call(target, new MessageEvent(eventName, { detail: String(text) }));
    }
  };
})();
)JS")
        .arg(jsString(name), jsString(eventName(name)));
}

QString ChannelScripts::relayScript(const QString &name, qsizetype maxLength)
{
    // The listener sits on document in the capture phase, and a detail that is not a string is
    // dropped. Cutting to maxLength + 1 lets the receiver still tell that a text was too long:
    // with maxLength 4, "abcdefg" arrives as "abcde".
    return QStringLiteral(R"JS((function () {
  var handler = window.webkit.messageHandlers[%1];
  var maxLength = %3;
  document.addEventListener(%2, function (event) {
    var text = event.detail;
    if (typeof text !== 'string') return;
    handler.postMessage(text.length > maxLength ? text.slice(0, maxLength + 1) : text);
  }, true);
})();
)JS")
        .arg(jsString(name), jsString(eventName(name)), QString::number(maxLength));
}

} // namespace zorvi
