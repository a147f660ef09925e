// The address of one analytics ping: an urchin page view of the analytics
// host's one-pixel image, with the page path, the installer's identity and
// the visitor cookie in its query. Built from given values only, so that
// every piece can be checked without a machine or a network.
#pragma once

#include <cstdint>
#include <string>

#include "download/transport/transport.h"
#include "telemetry/ping/identity.h"

struct PingAddressInputs {
  std::string analyticsBase;   // plain HTTP address of the analytics host, no trailing "/"
  std::string account;         // utmac
  std::string hostName;        // utmhn
  std::string referrer;        // utmr
  std::string page;            // utmp, before the suffix
  std::wstring installationId;
  std::string machineId;       // empty: "0"
  std::string campaign;        // empty: nothing after the last "/"
  VisitorRecord visitor;
  std::uint32_t random = 0;    // from the cryptographic source
};

// One piece of the page path as it goes into the address: every byte
// outside the unreserved set (letters, digits, "-", ".", "_", "~") becomes
// "%" and two upper-case hexadecimal digits, "/" too, so the server decodes
// the same piece and no piece (a product or service name, a stored value) can
// end the query's value ("&", "#"), add a parameter or a piece of its own.
std::string PathPieceForAddress(const std::string& piece);

// The page path as it goes into the address: each piece between its "/"
// separators as PathPieceForAddress gives it.
std::string PagePathForAddress(const std::string& page);

// "/160.7.847.0/W/" + identifier ("0" when empty) + "/" + machine id ("0"
// when empty) + "/" + campaign, each piece as it goes into the address.
std::string PageSuffix(const std::wstring& installationId, const std::string& machineId,
                       const std::string& campaign);

// The utmcc value, already escaped as the address carries it.
std::string VisitorCookie(const VisitorRecord& visitor);

// The whole address. Escaping goes through curl_easy_escape on curl (the
// worker's handle); a piece whose escape fails is left empty.
std::string BuildPingUrl(CURL* curl, const PingAddressInputs& in);
