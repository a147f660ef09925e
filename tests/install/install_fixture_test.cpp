// The install subsystem against fixtures that tests/wine/install.sh makes at
// run time: products really installed by Wine's msiexec, and files really
// signed with osslsigncode by certificates made with openssl.
//   MORVINTA_FIXTURES        folder of the signed files and certificates
//   MORVINTA_SECOND_PRODUCT  product code of the second product of the
//                            test build's upgrade code
//   MORVINTA_REMOVED_PRODUCT product code of a product installed and removed
//
// What Wine cannot show: its WinVerifyTrust checks the file's digest and the
// signer's signature but builds no trusted chain (a signer under an unknown
// root is accepted) and looks up no revocation, so the rejection of an
// untrusted root and of a revoked certificate happens only on Windows. Here
// the subject pinning is what turns another publisher away. Wine also never
// reports counter-signers to the policy's callers, so the " cs:" part is
// shown with the real time-stamping certificate fed to SignerTextOf.
#include <gtest/gtest.h>
#include "platform/windows_win.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build_settings.h"
#include "download/run_files.h"
#include "install/held_file.h"
#include "install/signature.h"
#include "install/signature_win.h"
#include "install/windows_installer.h"
#include "platform/unique_resource.h"
#include "tests/support/debug_output_capture.h"

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::wstring Fixture(const wchar_t* name) { return Env(L"MORVINTA_FIXTURES") + L"\\" + name; }

const wchar_t kOtherSubject[] = L"CN=Other Test Publisher, O=Other Test, C=US";
const wchar_t kStampSubject[] = L"CN=Morvinta Test Time Stamping, O=Morvinta Test, C=US";

TEST(VerifySignature, SignedFilesGiveTheirSubject) {
  const struct {
    const wchar_t* file;
    std::wstring subject;
    bool accepted;
  } cases[] = {
      {L"accepted.exe", settings::kAcceptedSigners[0], true},
      {L"accepted2.exe", settings::kAcceptedSigners[1], true},
      {L"other.exe", kOtherSubject, false},
      {L"extended.exe", std::wstring(settings::kAcceptedSigners[0]) + L", OU=Elsewhere", false},
  };
  for (const auto& c : cases) {
    std::wstring signer = L"stale";
    EXPECT_EQ(result::kOk, VerifySignature(Fixture(c.file), signer)) << c.file;
    EXPECT_EQ(c.subject, signer) << c.file;
    EXPECT_EQ(c.accepted, IsAcceptedSigner(signer)) << c.file;
  }
}

TEST(VerifySignature, NoValidSignatureGivesFailureAndNoSigner) {
  for (const wchar_t* file : {L"unsigned.exe", L"tampered.exe", L"text.exe", L"missing.exe"}) {
    std::wstring signer = L"stale";
    EXPECT_EQ(result::kFailed, VerifySignature(Fixture(file), signer)) << file;
    EXPECT_EQ(L"", signer) << file;
  }
}

// On Windows the time stamp adds " cs:" and the stamping subject; Wine's
// verification leaves counter-signers out, and the text is the subject alone.
TEST(VerifySignature, TimeStampedFileIsAccepted) {
  std::wstring signer;
  ASSERT_EQ(result::kOk, VerifySignature(Fixture(L"stamped.exe"), signer));
  const std::wstring subject = settings::kAcceptedSigners[0];
  EXPECT_TRUE(IsAcceptedSigner(signer));
  EXPECT_TRUE(signer == subject || signer == subject + L" cs:" + kStampSubject) << signer.c_str();
}

// Given the handle of a file held open, the check reads that file, whatever
// the path names: here an unsigned file, as a path re-pointed after the hold
// would.
TEST(VerifySignature, ThroughAHeldHandleTheHeldFileIsChecked) {
  UniqueHandle held;
  std::uint32_t systemError = 0;
  ASSERT_EQ(result::kOk, HoldFileAgainstChanges(Fixture(L"accepted.exe"), held, systemError)) << systemError;
  std::wstring signer;
  EXPECT_EQ(result::kOk, VerifySignature(Fixture(L"unsigned.exe"), held.get(), signer));
  EXPECT_EQ(std::wstring(settings::kAcceptedSigners[0]), signer);
  ASSERT_EQ(result::kOk, HoldFileAgainstChanges(Fixture(L"unsigned.exe"), held, systemError)) << systemError;
  EXPECT_EQ(result::kFailed, VerifySignature(Fixture(L"accepted.exe"), held.get(), signer));
  EXPECT_EQ(L"", signer);
}

// The held file goes once its hold ends, and only it: a file put at its name
// meanwhile is another file and stays.
TEST(RunFilesRemoveHeld, RemovesTheHeldFileAndNothingPutInItsPlace) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring copy = std::wstring(folder) + L"morvinta-held-accepted.exe";
  ASSERT_TRUE(CopyFileW(Fixture(L"accepted.exe").c_str(), copy.c_str(), FALSE));
  UniqueHandle held;
  std::uint32_t systemError = 0;
  ASSERT_EQ(result::kOk, HoldFileAgainstChanges(copy, held, systemError));
  EXPECT_EQ(result::kOk, RunFiles::RemoveHeld(copy, held, 1, 0, systemError)) << systemError;
  EXPECT_FALSE(held);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy.c_str()));

  ASSERT_TRUE(CopyFileW(Fixture(L"accepted.exe").c_str(), copy.c_str(), FALSE));
  ASSERT_EQ(result::kOk, HoldFileAgainstChanges(copy, held, systemError));
  held.reset();
  ASSERT_TRUE(DeleteFileW(copy.c_str()));
  ASSERT_TRUE(CopyFileW(Fixture(L"other.exe").c_str(), copy.c_str(), FALSE));
  UniqueHandle stale;
  ASSERT_EQ(result::kOk, HoldFileAgainstChanges(Fixture(L"accepted.exe"), stale, systemError));
  EXPECT_EQ(result::kFailed, RunFiles::RemoveHeld(copy, stale, 3, 10, systemError)) << "another file's hold";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy.c_str())) << "the file at the name stays";
  DeleteFileW(copy.c_str());
}

// The verification holds the file open until its kept state is released: a
// copy that can be deleted afterwards shows the state was released.
TEST(VerifySignature, ReleasesTheFileOnEveryPath) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  for (const wchar_t* file : {L"accepted.exe", L"stamped.exe", L"other.exe", L"tampered.exe",
                              L"unsigned.exe"}) {
    const std::wstring copy = std::wstring(folder) + L"morvinta-verify-" + file;
    ASSERT_TRUE(CopyFileW(Fixture(file).c_str(), copy.c_str(), FALSE)) << file;
    std::wstring signer;
    VerifySignature(copy, signer);
    EXPECT_TRUE(DeleteFileW(copy.c_str())) << file << " error " << GetLastError();
  }
}

TEST(VerifySignature, RepeatedCallsAgree) {
  for (int i = 0; i < 3; ++i) {
    std::wstring signer;
    EXPECT_EQ(result::kOk, VerifySignature(Fixture(L"accepted.exe"), signer));
    EXPECT_EQ(settings::kAcceptedSigners[0], signer);
  }
}

// A certificate of the fixtures, read from its DER file.
class Certificate : public UniqueResource<PCCERT_CONTEXT, &CertFreeCertificateContext> {
 public:
  explicit Certificate(const wchar_t* file) {
    std::ifstream in(Fixture(file).c_str(), std::ios::binary);
    std::vector<char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!der.empty())
      reset(CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size())));
  }
};

// A signer record as the verification fills it, built around real
// certificates.
struct SignerRecord {
  CRYPT_PROVIDER_CERT cert = {};
  CRYPT_PROVIDER_CERT stampCert = {};
  CRYPT_PROVIDER_SGNR counter = {};
  CRYPT_PROVIDER_SGNR signer = {};

  SignerRecord(PCCERT_CONTEXT signing, PCCERT_CONTEXT stamping, bool counterSigned) {
    cert.cbStruct = sizeof(cert);
    cert.pCert = signing;
    signer.cbStruct = sizeof(signer);
    signer.csCertChain = signing ? 1 : 0;
    signer.pasCertChain = &cert;
    if (!counterSigned) return;
    stampCert.cbStruct = sizeof(stampCert);
    stampCert.pCert = stamping;
    counter.cbStruct = sizeof(counter);
    counter.csCertChain = stamping ? 1 : 0;
    counter.pasCertChain = &stampCert;
    counter.sftVerifyAsOf = {0x2a5c0000u, 0x01dc0000u};
    signer.csCounterSigners = 1;
    signer.pasCounterSigners = &counter;
  }
};

TEST(SignerText, SubjectAndCounterSignerFromRealCertificates) {
  TrustLibrary trust;
  ASSERT_TRUE(trust.Complete());
  Certificate publisher(L"publisher.der");
  Certificate stamping(L"tsa.der");
  ASSERT_NE(nullptr, publisher.get());
  ASSERT_NE(nullptr, stamping.get());
  const std::wstring subject = settings::kAcceptedSigners[0];

  const struct {
    const char* label;
    PCCERT_CONTEXT signing;
    PCCERT_CONTEXT stamp;
    bool counterSigned;
    std::wstring text;
  } cases[] = {
      {"no counter-signer", publisher.get(), nullptr, false, subject},
      {"counter-signer with certificate", publisher.get(), stamping.get(), true,
       subject + L" cs:" + kStampSubject},
      {"counter-signer without certificate", publisher.get(), nullptr, true, subject},
      {"no signing certificate", nullptr, nullptr, false, L""},
  };
  for (const auto& c : cases) {
    SignerRecord record(c.signing, c.stamp, c.counterSigned);
    EXPECT_EQ(c.text, SignerTextOf(trust, &record.signer)) << c.label;
  }
  EXPECT_EQ(L"", SignerTextOf(trust, nullptr));
  EXPECT_TRUE(IsAcceptedSigner(subject + L" cs:" + kStampSubject));
}

// Everything written to the standard output while body runs.
template <class Body>
std::string StandardOutputOf(Body&& body) {
  std::fflush(stdout);
  wchar_t folder[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  GetTempFileNameW(folder, L"mvo", 0, path);
  const int saved = _dup(1);
  FILE* capture = _wfopen(path, L"wb");
  _dup2(_fileno(capture), 1);
  body();
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::fclose(capture);
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  DeleteFileW(path);
  return text;
}

TEST(SignerText, CounterSignedSignerWritesTheTimestampLine) {
  TrustLibrary trust;
  Certificate publisher(L"publisher.der");
  Certificate stamping(L"tsa.der");
  SignerRecord record(publisher.get(), stamping.get(), true);
  FILETIME local = {};
  SYSTEMTIME time = {};
  ASSERT_TRUE(FileTimeToLocalFileTime(&record.counter.sftVerifyAsOf, &local));
  ASSERT_TRUE(FileTimeToSystemTime(&local, &time));
  char expected[64];
  std::snprintf(expected, sizeof(expected), "\nTimestamp Date = %02u/%02u/%04u at %02u:%02u:%02u\n",
                time.wDay, time.wMonth, time.wYear, time.wHour, time.wMinute, time.wSecond);
  EXPECT_EQ(expected, StandardOutputOf([&] { SignerTextOf(trust, &record.signer); }));

  SignerRecord plain(publisher.get(), nullptr, false);
  EXPECT_EQ("", StandardOutputOf([&] { SignerTextOf(trust, &plain.signer); }));
}

TEST(InstalledProducts, TestProductsReadAsInstalled) {
  const std::wstring second = Env(L"MORVINTA_SECOND_PRODUCT");
  ASSERT_FALSE(second.empty());
  for (const std::wstring& code : {std::wstring(settings::kProductCode), second}) {
    int state = -1;
    EXPECT_EQ(result::kOk, QueryProductState(code, state));
    EXPECT_EQ(kProductInstalled, state);
  }
}

TEST(InstalledProducts, RemovedProductReadsAsNotInstalled) {
  const std::wstring removed = Env(L"MORVINTA_REMOVED_PRODUCT");
  ASSERT_FALSE(removed.empty());
  int state = -1;
  EXPECT_EQ(result::kOk, QueryProductState(removed, state));
  EXPECT_EQ(kProductNotInstalled, state);
}

TEST(InstalledProducts, BothProductsAreRelatedToTheUpgradeCode) {
  std::vector<std::wstring> products = {L"kept"};
  DebugOutputCapture trace;
  ASSERT_TRUE(trace.ok());
  ASSERT_EQ(result::kOk, ListProductsByUpgradeCode(settings::kUpgradeCode, products));
  std::vector<std::string> lines = {"ListProductsByUpgradeCode -- Begin\n"};
  for (size_t i = 1; i < products.size(); ++i) {
    std::string code;
    for (wchar_t c : products[i]) code += static_cast<char>(c);
    lines.insert(lines.end(), {"ListProductsByUpgradeCode -- Found:\n", code, "\n"});
  }
  lines.push_back("ListProductsByUpgradeCode -- End\n");
  EXPECT_EQ(lines, trace.Finish());
  std::sort(products.begin() + 1, products.end());
  std::vector<std::wstring> expected = {settings::kProductCode, Env(L"MORVINTA_SECOND_PRODUCT")};
  std::sort(expected.begin(), expected.end());
  expected.insert(expected.begin(), L"kept");
  EXPECT_EQ(expected, products);
}

}  // namespace
