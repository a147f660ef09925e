// The program's HTTP and HTTPS transport: the libcurl handles and their
// owners, the transfer a stop request ends at once, small requests into
// memory, and the options every handle travels with (protocols, TLS, the
// system's proxy). The download engine, the slideshow source, the pings and
// the problem report use it through this header only; the rest of the folder
// (how a route through the system's proxy settings is decided, which roots
// TLS trusts) stays inside it, reached by its own files and the tests.
#pragma once

#include "download/transport/curl_api.h"
#include "download/transport/curl_handle.h"
#include "download/transport/curl_transfer.h"
#include "download/transport/http_request.h"
#include "download/transport/transport_options.h"
