#include "install/signature_win.h"

#include <softpub.h>

#include <cstdio>
#include <vector>

#include "install/signature.h"
#include "platform/unique_resource.h"

namespace {

// Trust-data and file records as the generic Authenticode policy has known
// them since Windows XP.
constexpr DWORD kTrustDataBytes = 48;
constexpr DWORD kFileInfoBytes = 16;
static_assert(sizeof(WINTRUST_DATA) >= kTrustDataBytes, "trust-data record");
static_assert(sizeof(WINTRUST_FILE_INFO) >= kFileInfoBytes, "file-information record");

template <class Fn>
void Bind(Fn& fn, const DynamicLibrary& library, const char* name) {
  fn = library.Symbol<Fn>(name);
}

// One verification of a file, its kept state released when this ends.
class TrustCheck {
 public:
  TrustCheck(const TrustLibrary& library, const std::wstring& path, HANDLE opened) : trust(library) {
    file.cbStruct = kFileInfoBytes;
    file.pcwszFilePath = path.c_str();
    file.hFile = opened;
    data.cbStruct = kTrustDataBytes;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    answer = trust.verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  }
  ~TrustCheck() {
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  }
  TrustCheck(const TrustCheck&) = delete;
  TrustCheck& operator=(const TrustCheck&) = delete;

  bool Trusted() const { return answer == 0; }
  HANDLE State() const { return data.hWVTStateData; }

 private:
  const TrustLibrary& trust;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  WINTRUST_FILE_INFO file = {};
  WINTRUST_DATA data = {};
  LONG answer = -1;
};

void WriteTimestampLine(const FILETIME& utc) {
  FILETIME local = {};
  SYSTEMTIME time = {};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) return;
  const std::string line =
      TimestampLine(time.wDay, time.wMonth, time.wYear, time.wHour, time.wMinute, time.wSecond);
  std::fputs(line.c_str(), stdout);
}

}  // namespace

TrustLibrary::TrustLibrary() {
  wintrust.Load(L"wintrust.dll");
  crypt32.Load(L"crypt32.dll");
  Bind(verifyTrust, wintrust, "WinVerifyTrust");
  Bind(provDataFromState, wintrust, "WTHelperProvDataFromStateData");
  Bind(signerFromChain, wintrust, "WTHelperGetProvSignerFromChain");
  Bind(certFromChain, wintrust, "WTHelperGetProvCertFromChain");
  Bind(nameString, crypt32, "CertGetNameStringW");
}

bool TrustLibrary::Complete() const {
  return verifyTrust && provDataFromState && signerFromChain && certFromChain && nameString;
}

std::wstring SubjectOf(const TrustLibrary& trust, PCCERT_CONTEXT certificate) {
  DWORD form = CERT_X500_NAME_STR;
  const DWORD length = trust.nameString(certificate, CERT_NAME_RDN_TYPE, 0, &form, nullptr, 0);
  if (length == 0) return std::wstring();
  std::vector<wchar_t> text(length);
  trust.nameString(certificate, CERT_NAME_RDN_TYPE, 0, &form, text.data(), length);
  return std::wstring(text.data());
}

std::wstring SignerTextOf(const TrustLibrary& trust, CRYPT_PROVIDER_SGNR* signer) {
  CRYPT_PROVIDER_CERT* certificate = signer ? trust.certFromChain(signer, 0) : nullptr;
  if (certificate == nullptr || certificate->pCert == nullptr) return std::wstring();
  const std::wstring subject = SubjectOf(trust, certificate->pCert);
  if (signer->csCounterSigners < 1) return subject;

  CRYPT_PROVIDER_SGNR* counterSigner = &signer->pasCounterSigners[0];
  WriteTimestampLine(counterSigner->sftVerifyAsOf);
  CRYPT_PROVIDER_CERT* stamp = trust.certFromChain(counterSigner, 0);
  const bool stamped = stamp != nullptr && stamp->pCert != nullptr;
  return ComposeSignerText(subject, stamped, stamped ? SubjectOf(trust, stamp->pCert) : L"");
}

Result VerifySignature(const std::wstring& path, std::wstring& signer) {
  return VerifySignature(path, nullptr, signer);
}

Result VerifySignature(const std::wstring& path, void* file, std::wstring& signer) {
  signer.clear();
  return GuardedResult([&]() -> Result {
    TrustLibrary trust;
    if (!trust.Complete()) return result::kFailed;
    std::wstring text;
    {
      TrustCheck check(trust, path, IsValidHandle(file) ? static_cast<HANDLE>(file) : nullptr);
      if (check.Trusted()) {
        CRYPT_PROVIDER_DATA* provider = trust.provDataFromState(check.State());
        CRYPT_PROVIDER_SGNR* first = provider ? trust.signerFromChain(provider, 0, FALSE, 0) : nullptr;
        text = SignerTextOf(trust, first);
      }
    }
    signer.swap(text);
    return signer.empty() ? result::kFailed : result::kOk;
  });
}
