#pragma once

#include <QString>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace zorvi {

// The web application's session on this machine: one network session for the process, with its
// cookies, local storage and cache in the shell's own data and cache folders, so a login survives
// a restart of the shell.
class WebProfile
{
public:
    static WebKitNetworkSession *networkSession();
    // Where the session keeps its data (cookies, local storage) and its cache.
    static QString dataDirectory();
    static QString cacheDirectory();
};

} // namespace zorvi
