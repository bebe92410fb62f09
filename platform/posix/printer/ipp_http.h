// The libcups connection inside an IppConnection, for the files that talk
// IPP through libcups (platform/posix/printer/ipp_printer.cpp, platform/posix/printer/cups_job.cpp).
#pragma once

#include <cups/cups.h>

#include "platform/posix/printer/ipp_printer.h"

namespace platform {

struct IppConnection::Http {
  http_t* http = nullptr;
};

inline http_t* http_of(IppConnection& connection) { return connection.http->http; }

}  // namespace platform
