// The libcups connection inside an IppConnection, for the files that talk
// IPP through libcups (ipp_printer_posix.cpp, printer_cups_job_posix.cpp).
#pragma once

#include <cups/cups.h>

#include "platform/ipp_printer_posix.h"

namespace platform {

struct IppConnection::Http {
  http_t* http = nullptr;
};

inline http_t* http_of(IppConnection& connection) { return connection.http->http; }

}  // namespace platform
