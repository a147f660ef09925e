// The trust verification's side of the signature check (Windows only).
#pragma once

#include "platform/windows_win.h"
#include <wincrypt.h>
#include <wintrust.h>

#include <string>

#include "install/dynamic_library_win.h"

// The functions of wintrust.dll and crypt32.dll that the check uses, loaded
// from the system folder.
class TrustLibrary {
 public:
  TrustLibrary();
  bool Complete() const;

  decltype(&::WinVerifyTrust) verifyTrust = nullptr;
  decltype(&::WTHelperProvDataFromStateData) provDataFromState = nullptr;
  decltype(&::WTHelperGetProvSignerFromChain) signerFromChain = nullptr;
  decltype(&::WTHelperGetProvCertFromChain) certFromChain = nullptr;
  decltype(&::CertGetNameStringW) nameString = nullptr;

 private:
  DynamicLibrary wintrust;
  DynamicLibrary crypt32;
};

// The certificate's subject as an X.500 name ("CN=..., O=..., C=US").
std::wstring SubjectOf(const TrustLibrary& trust, PCCERT_CONTEXT certificate);

// The signer text of one signer of the verification: its first certificate's
// subject, then " cs:" and the first counter-signer's subject when that has a
// certificate. Writes the time-stamp line to the standard output for a
// counter-signed signer. Empty when the signer has no certificate.
std::wstring SignerTextOf(const TrustLibrary& trust, CRYPT_PROVIDER_SGNR* signer);
