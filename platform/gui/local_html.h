// HTML handed to the engine as data under an address of the page's own. Platform code only.
#pragma once
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

// Loads `html` into `view` as an HTML document at `uri`. Data handed over this way is read as
// UTF-8 unless told otherwise: the charset the page declares in a meta element of its first
// kilobyte is passed on (the left pane's is gb2312).
void VmLoadHtmlData(WebKitWebView* view, std::string_view html, const std::string& uri);

// Loads the local page at `path` into `view` as HTML, with its file:// address as the page's
// address. A file:// load lets the desktop's type detection decide how the page is parsed, and
// it calls a page with an XHTML document type XHTML, whose XML parser stops at the first "&" or
// "<" of the page's scripts: such a page must be given its type. Relative names in the page
// resolve beside the file, as with a file:// load. False when the file cannot be read.
bool VmLoadLocalHtml(WebKitWebView* view, const std::string& path);

// The file:// address of a local path, or "" when it has none.
std::string VmFileUri(const std::string& path);
