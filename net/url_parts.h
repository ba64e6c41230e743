// Splits an http address into server, object (path and query, with its leading "/") and port.
#pragma once
#include <string>

#include "platform/win_types.h"

// FALSE for anything but "http://host[:port][/object]" with a usable host name: a missing host,
// a port outside 1..65535, user information, or spaces and control characters (which would
// leak into the request text). The port is left as the caller preset it when the address names
// none; a fragment is dropped (it is never sent).
BOOL ParseHttpUrl(const std::string& strUrl, std::string& strServer, std::string& strObject, int& nPort);
