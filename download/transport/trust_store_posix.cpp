#include "download/transport/trust_store.h"

#include <cstdlib>

CURLcode ApplyTrustStore(CURL* curl) noexcept {
  const char* roots = std::getenv("MORVINTA_TEST_CA_FILE");
  if (roots == nullptr || *roots == '\0') return CURLE_OK;
  return curl_easy_setopt(curl, CURLOPT_CAINFO, roots);
}
