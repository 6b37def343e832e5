#pragma once

#include "app/webview/web_view_controller.h"

#include <QString>
#include <QStringView>

namespace zorvi {

// The kind of a failed load, from the engine's error: a GLib error domain (by name, as
// g_quark_to_string gives it) and code. Connect: the server could not be reached or dropped
// the connection before answering, or the machine has no route to it; host lookup: the name did
// not resolve; time-out: no answer in time.
WebResourceErrorKind classifyLoadError(QStringView domain, int code);

// A failed load as the page hears of it; the description names the error's text, domain and code.
WebResourceError webResourceError(QStringView domain, int code, const QString &message);

} // namespace zorvi
