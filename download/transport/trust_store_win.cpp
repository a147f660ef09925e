#include "download/transport/trust_store.h"

CURLcode ApplyTrustStore(CURL*) noexcept { return CURLE_OK; }
