// pe-imports FILE
// Prints every function that a 32-bit PE file imports, one "KIND DLL FUNCTION"
// line each: KIND is "static" for the import table, which the loader resolves
// before any code runs, and "delay" for delay-loaded functions, which the
// delay-load helper resolves at their first call. DLL is lower-cased; a
// function imported by ordinal is written "#N". Exits 1 when the file is not a
// PE32 image it can read.
//
// GNU ld does not fill the delay-import entry of the data directory, so the
// delay-load descriptors that dlltool makes are also looked for in the image's
// sections: eight 32-bit words, attributes 1 (addresses are RVAs), a name that
// ends in ".dll", handle, address and name tables inside the image, and zero
// bound table, unload table and time stamp.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Section {
  uint32_t rva, size, raw, rawSize;
};

class Image {
 public:
  explicit Image(std::vector<unsigned char> bytes) : b_(std::move(bytes)) {}

  bool Parse() {
    if (b_.size() < 0x40 || U16(0) != 0x5a4d) return false;
    const uint32_t pe = U32(0x3c);
    if (pe + 24 > b_.size() || U32(pe) != 0x00004550) return false;
    const uint32_t sections = U16(pe + 6), optSize = U16(pe + 20), opt = pe + 24;
    if (opt + optSize > b_.size() || U16(opt) != 0x10b) return false;  // PE32 only
    const uint32_t dirs = U32(opt + 92);
    if (dirs > 1) importDir_ = U32(opt + 96 + 8);
    if (dirs > 13) delayDir_ = U32(opt + 96 + 13 * 8);
    for (uint32_t i = 0, s = opt + optSize; i < sections; ++i, s += 40) {
      if (s + 40 > b_.size()) return false;
      sections_.push_back({U32(s + 12), U32(s + 8), U32(s + 20), U32(s + 16)});
    }
    return true;
  }

  // File offset of an RVA that lies in a section's file data, or 0.
  uint32_t Offset(uint32_t rva, uint32_t bytes = 1) const {
    for (const Section& s : sections_) {
      const uint32_t extent = s.rawSize < s.size ? s.rawSize : s.size;
      if (rva >= s.rva && rva - s.rva < extent && extent - (rva - s.rva) >= bytes) {
        const uint32_t off = s.raw + (rva - s.rva);
        return off + bytes <= b_.size() ? off : 0;
      }
    }
    return 0;
  }
  bool InImage(uint32_t rva) const {
    for (const Section& s : sections_)
      if (rva >= s.rva && rva - s.rva < (s.size > s.rawSize ? s.size : s.rawSize)) return true;
    return false;
  }
  // A printable NUL-terminated text at an RVA, or "" when there is none.
  std::string Text(uint32_t rva) const {
    std::string text;
    for (uint32_t off = Offset(rva); off != 0 && off < b_.size(); ++off) {
      const unsigned char c = b_[off];
      if (c == 0) return text;
      if (c < 0x20 || c > 0x7e || text.size() > 255) return "";
      text += static_cast<char>(c);
    }
    return "";
  }
  uint32_t U32At(uint32_t rva) const {
    const uint32_t off = Offset(rva, 4);
    return off ? U32(off) : 0;
  }

  uint32_t U16(uint32_t off) const { return b_[off] | b_[off + 1] << 8; }
  uint32_t U32(uint32_t off) const {
    return b_[off] | b_[off + 1] << 8 | b_[off + 2] << 16 | static_cast<uint32_t>(b_[off + 3]) << 24;
  }
  const std::vector<Section>& Sections() const { return sections_; }
  uint32_t ImportDir() const { return importDir_; }
  uint32_t DelayDir() const { return delayDir_; }

 private:
  std::vector<unsigned char> b_;
  std::vector<Section> sections_;
  uint32_t importDir_ = 0, delayDir_ = 0;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The names of a table of 32-bit thunks: hint/name RVAs or ordinals.
bool Names(const Image& img, uint32_t table, std::vector<std::string>& out) {
  for (uint32_t rva = table;; rva += 4) {
    if (!img.Offset(rva, 4)) return false;
    const uint32_t thunk = img.U32At(rva);
    if (thunk == 0) return true;
    if (thunk & 0x80000000u) {
      out.push_back("#" + std::to_string(thunk & 0xffff));
      continue;
    }
    const std::string name = img.Text(thunk + 2);
    if (name.empty()) return false;
    out.push_back(name);
  }
}

using Import = std::tuple<std::string, std::string, std::string>;

bool StaticImports(const Image& img, std::set<Import>& out) {
  if (img.ImportDir() == 0) return true;
  for (uint32_t d = img.ImportDir();; d += 20) {
    if (!img.Offset(d, 20)) return false;
    const uint32_t lookup = img.U32At(d), name = img.U32At(d + 12), iat = img.U32At(d + 16);
    if (name == 0 && iat == 0) return true;
    const std::string dll = Lower(img.Text(name));
    std::vector<std::string> names;
    if (dll.empty() || !Names(img, lookup ? lookup : iat, names)) return false;
    for (const std::string& fn : names) out.insert({"static", dll, fn});
  }
}

// A delay-load descriptor at an RVA, as described at the top; adds its
// functions and returns true when it is one.
bool DelayDescriptor(const Image& img, uint32_t rva, std::set<Import>& out) {
  if (!img.Offset(rva, 32) || img.U32At(rva) != 1) return false;
  const uint32_t name = img.U32At(rva + 4), hmod = img.U32At(rva + 8), iat = img.U32At(rva + 12),
                 table = img.U32At(rva + 16);
  if (img.U32At(rva + 20) || img.U32At(rva + 24) || img.U32At(rva + 28)) return false;
  if (!img.InImage(hmod) || !img.Offset(iat, 4) || !img.Offset(table, 4)) return false;
  const std::string dll = Lower(img.Text(name));
  if (dll.size() < 5 || dll.compare(dll.size() - 4, 4, ".dll") != 0) return false;
  std::vector<std::string> names;
  if (!Names(img, table, names)) return false;
  for (const std::string& fn : names) out.insert({"delay", dll, fn});
  return true;
}

void DelayImports(const Image& img, std::set<Import>& out) {
  if (img.DelayDir() != 0) {
    for (uint32_t d = img.DelayDir(); DelayDescriptor(img, d, out); d += 32) {
    }
    return;
  }
  for (const Section& s : img.Sections()) {
    const uint32_t extent = s.rawSize < s.size ? s.rawSize : s.size;
    for (uint32_t off = 0; off + 32 <= extent; off += 4) DelayDescriptor(img, s.rva + off, out);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  Image img(std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  std::set<Import> imports;
  if (!in.good() && !in.eof()) return 1;
  if (!img.Parse() || !StaticImports(img, imports)) {
    std::fprintf(stderr, "%s: not a PE32 image with a readable import table\n", argv[1]);
    return 1;
  }
  DelayImports(img, imports);
  for (const Import& i : imports)
    std::printf("%s %s %s\n", std::get<0>(i).c_str(), std::get<1>(i).c_str(), std::get<2>(i).c_str());
  return 0;
}
