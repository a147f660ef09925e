// root-store add|remove|has CERT.der: puts a test root certificate into the
// local machine's "ROOT" store of the Windows (Wine) installation it runs in,
// takes it out again, or tells whether it is there. The local machine's
// store, not the current user's: Windows asks the user before a root joins
// the current user's store, and every Wine process may write the machine's.
//
// root-store check SERVER.der HOST: the system's own verdict on a server
// certificate for HOST (CertGetCertificateChain, then the SSL chain policy:
// trust, validity and host name), printed as "policy=0xXXXXXXXX" (0 when it
// passes). The TLS tests compare it with what Schannel let through.
//
// Exit code 0 on success (has: present; check: the policy passed), 1
// otherwise, 2 on bad usage; a failed call is named on the standard error
// with GetLastError.
#include "platform/windows_win.h"
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/unique_resource.h"

namespace {

void CloseStore(HCERTSTORE store) { CertCloseStore(store, 0); }
void FreeCertificate(PCCERT_CONTEXT certificate) { CertFreeCertificateContext(certificate); }
using UniqueStore = UniqueResource<HCERTSTORE, &CloseStore>;
using UniqueCertificate = UniqueResource<PCCERT_CONTEXT, &FreeCertificate>;
using UniqueChain = UniqueResource<PCCERT_CHAIN_CONTEXT, &CertFreeCertificateChain>;

int Fail(const char* what) {
  std::fprintf(stderr, "root-store: %s failed (error 0x%08lX)\n", what, static_cast<unsigned long>(GetLastError()));
  return 1;
}

bool ReadFile(const char* path, std::vector<BYTE>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes.empty();
}

// The store's copy of the certificate (same encoding), or an empty owner.
UniqueCertificate FindCopy(HCERTSTORE store, PCCERT_CONTEXT certificate) {
  return UniqueCertificate(
      CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr));
}

std::wstring Wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(length > 1 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], length);
  return out;
}

int Check(PCCERT_CONTEXT certificate, const std::wstring& host) {
  CERT_CHAIN_PARA chainPara = {};
  chainPara.cbSize = sizeof(chainPara);
  UniqueChain chain;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &chainPara, 0, nullptr, chain.put()))
    return Fail("CertGetCertificateChain");
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  std::wstring name = host;
  ssl.pwszServerName = &name[0];
  CERT_CHAIN_POLICY_PARA policyPara = {};
  policyPara.cbSize = sizeof(policyPara);
  policyPara.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof(status);
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara, &status))
    return Fail("CertVerifyCertificateChainPolicy");
  std::printf("chain=0x%08lX policy=0x%08lX\n", static_cast<unsigned long>(chain.get()->TrustStatus.dwErrorStatus),
              static_cast<unsigned long>(status.dwError));
  return status.dwError == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::strcmp(argv[1], "check") == 0;
  if (!check && (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0 &&
                               std::strcmp(argv[1], "has") != 0))) {
    std::fprintf(stderr, "usage: root-store add|remove|has CERT.der\n       root-store check SERVER.der HOST\n");
    return 2;
  }
  const std::string action = argv[1];
  std::vector<BYTE> der;
  if (!ReadFile(argv[2], der)) {
    std::fprintf(stderr, "root-store: cannot read %s\n", argv[2]);
    return 1;
  }
  UniqueCertificate certificate(
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size())));
  if (!certificate) return Fail("CertCreateCertificateContext");
  if (check) return Check(certificate.get(), Wide(argv[3]));
  // The registry store itself: Wine's system "ROOT" store is a copy made
  // when it opens (with the host's roots added), from which a deletion does
  // not reach the registry.
  UniqueStore store(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                  CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, L"ROOT"));
  if (!store) return Fail("CertOpenStore(local machine ROOT registry store)");

  if (action == "has") return FindCopy(store.get(), certificate.get()) ? 0 : 1;
  if (action == "add") {
    if (!CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
      return Fail("CertAddEncodedCertificateToStore");
    return 0;
  }
  UniqueCertificate copy = FindCopy(store.get(), certificate.get());
  if (!copy) return 0;  // nothing to remove
  // CertDeleteCertificateFromStore frees the context it is given, also when
  // it fails: the owner lets go of it first.
  if (!CertDeleteCertificateFromStore(copy.release())) return Fail("CertDeleteCertificateFromStore");
  return 0;
}
