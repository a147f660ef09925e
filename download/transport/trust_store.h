// Which roots a TLS handle trusts. On Windows Schannel checks the server's
// chain against the system's root store, and nothing is set: a test adds its
// root to that store (tools/root_store). The native test build, which has no
// such store of its own, takes the roots of the PEM file named by
// MORVINTA_TEST_CA_FILE in place of its default bundle, when that is set: the
// same test root, trusted the way each platform trusts one.
#pragma once

#include "download/transport/curl_api.h"

// CURLE_OK, or the code of the option libcurl refused. Nothing is thrown.
CURLcode ApplyTrustStore(CURL* curl) noexcept;
