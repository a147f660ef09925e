// How every libcurl handle of the program travels: the protocols it may use
// and follow a redirect to, the TLS checks, and the system's proxy for the
// address (download/transport/system_proxy.h). Each place that sets up a
// handle (download manager, in-memory request, pings, problem report) calls
// ApplyTransportOptions once, so that no handle is set up differently.
//
// The base addresses are build settings; a publisher who moves them to
// https:// gets TLS with the server certificate and host name checked by
// Schannel against the Windows root store. An https address may then only be
// fetched, and redirected, over https: a refused certificate is a failed
// attempt, never a second try over plain HTTP.
//
// Revocation: Schannel checks it by default, and with libcurl's default an
// unreachable revocation server (CRL or OCSP) fails the handshake. The
// handles use CURLSSLOPT_REVOKE_BEST_EFFORT instead: a certificate known to
// be revoked still fails, but a home network whose router, captive portal or
// filter keeps the revocation server out does not make the installer
// unusable, while the chain, expiry and host name checks still hold and the
// downloaded installer's signature is checked as well.
#pragma once

#include <string>

#include "download/transport/curl_api.h"

enum class TransportScheme { kHttp, kHttps, kUnsupported };

// The scheme of an address, compared without regard to case.
TransportScheme SchemeOf(const std::string& url);

// What a handle for an address of that scheme may do. Certificate and host
// name checks are on for every scheme: an http address may be redirected to
// an https one, which is then checked like any other.
struct TransportRules {
  const char* protocols;          // CURLOPT_PROTOCOLS_STR
  const char* redirectProtocols;  // CURLOPT_REDIR_PROTOCOLS_STR
};

// false for kUnsupported (no handle is set up for such an address).
bool RulesFor(TransportScheme scheme, TransportRules& rules);

// Whether an address named by something fetched from source (a slide list's
// pictures) may be fetched: what came over https names only https addresses.
bool MayFetchNamedAddress(const std::string& source, const std::string& named);

// True when both addresses name the same scheme, host and port (a port left
// out is the scheme's own), compared without regard to case; false when
// either is not an http:// or https:// address libcurl can read. For a
// redirect that may only stay on the server it was sent to.
bool SameOrigin(const std::string& first, const std::string& second) noexcept;

// CURLE_OK, CURLE_UNSUPPORTED_PROTOCOL for an address that is neither
// http:// nor https://, or the code of the first option libcurl refused
// (CURLE_OUT_OF_MEMORY when memory ran out on the way). Nothing is thrown.
CURLcode ApplyTransportOptions(CURL* curl, const std::string& url) noexcept;

// The TLS part of ApplyTransportOptions: peer and host checks on, revocation
// best effort (see the top of this file), the platform's roots (trust_store.h).
CURLcode ApplyTlsOptions(CURL* curl) noexcept;

// True for the codes of a refused certificate or a failed TLS handshake.
bool IsTlsFailure(CURLcode code);

// The trace line of a failed transfer: what failed, libcurl's code and its
// message (detail, may be empty).
std::string TransferFailureLine(const std::string& url, CURLcode code, const std::string& detail);

// Writes that line to the debug trace. Nothing is thrown.
void TraceTransferFailure(const std::string& url, CURLcode code, const char* detail) noexcept;
