// The libcups connection inside an IppConnection, for the files that talk
// IPP through libcups (lpt1/ipp_printer.cpp, lpt1/cups_job.cpp).
#pragma once

#include <cups/cups.h>

#include "lpt1/ipp_printer.h"

namespace platform {

struct IppConnection::Http {
  http_t* http = nullptr;
};

inline http_t* http_of(IppConnection& connection) { return connection.http->http; }

}  // namespace platform
