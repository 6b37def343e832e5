#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace zorvi {

// Turns a content rule list into the engine's compiled form, kept in the shell's cache folder.
// `done` is called once, from the event loop, with the filter (valid during the call; take a
// reference to keep it) or with the engine's error text.
void compileContentFilter(const QString &identifier, const QByteArray &rulesJson,
                          std::function<void(WebKitUserContentFilter *filter, const QString &error)> done);

} // namespace zorvi
