#pragma once

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitSettings WebKitSettings;

namespace zorvi {

// What a counter PC's web view does not offer: no context menu (its entries open links, save
// files and inspect the page; right clicks and long presses still reach the page), no files
// dropped onto the page.
void lockDownWebView(WebKitWebView *view);

// Settings shared by the shell's views: JavaScript off until the page turns it on, no developer
// tools, no pages opening or reading files.
WebKitSettings *newLockedDownSettings();

} // namespace zorvi
