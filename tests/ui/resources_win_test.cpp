// The resource set as the installer carries it, read back through the real
// Win32 lookups from this program, which is linked with the same resource
// script, and compared with the program itself.
#include "platform/windows_win.h"
#include <commctrl.h>
#include <gdiplus.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_settings.h"
#include "platform/system_library_win.h"
#include "platform/text.h"
#include "platform/unique_resource.h"
#include "ui/dialog_steps_win.h"
#include "ui/language_resources_win.h"
#include "ui/resource_ids.h"

namespace {

void DestroyWindowHandle(HWND window) { DestroyWindow(window); }
using WindowOwner = UniqueResource<HWND, &DestroyWindowHandle>;
void ReleaseModule(HMODULE module) { FreeLibrary(module); }
using ModuleOwner = UniqueResource<HMODULE, &ReleaseModule>;
void DestroyIconHandle(HICON icon) { DestroyIcon(icon); }
using IconOwner = UniqueResource<HICON, &DestroyIconHandle>;

HMODULE Self() { return GetModuleHandleW(nullptr); }

std::wstring Setting(const char* value) { return ToWide(std::string(value)); }

struct TextRow {
  unsigned id;
  std::wstring english;
  std::wstring spanish;
};

// Every text of the string table, in both languages.
std::vector<TextRow> Texts() {
  const std::wstring email = Setting(settings::kSupportEmail), help = Setting(settings::kHelpUrl);
  return {
      {171, L"Congratulations, you are now installing Morvinta.",
       L"Felicidades, est\u00e1 usted instalando Morvinta."},
      {172,
       L"By installing this product you agree that you have read and accept the terms and conditions specified "
       L"here: "
       L"<a>Morvinta End-User License Agreement</a>.",
       L"Al instalar este producto usted declara que ha le\u00eddo y aceptado los t\u00e9rminos y condiciones "
       L"especificados aqu\u00ed: <a>Acuerdo de Licencia de Usuario Final de Morvinta</a>."},
      {173, L"Morvinta recommends the following protection settings:\n(You can always change these later)",
       L"Morvinta recomienda las siguientes opciones de protecci\u00f3n:\n(Siempre puede cambiarlas m\u00e1s "
       L"tarde)"},
      {174, L"Protect my kids' browsing", L"Proteger la navegaci\u00f3n de mis hijos"},
      {175, L"by activating the Morvinta kids' browser safety toolbar on this device.",
       L"activando la barra de seguridad para hijos de Morvinta en este dispositivo."},
      {176, L"Protect my kids' searches", L"Proteger las b\u00fasquedas de mis hijos"},
      {177, L"by setting Morvinta Protected Search as the default search provider on this device.",
       L"estableciendo la B\u00fasqueda Protegida de Morvinta como proveedor de b\u00fasqueda por defecto en "
       L"este "
       L"dispositivo."},
      {178, L"Morvinta Installer", L"Instalador de Morvinta"},
      {179, L"Cancel", L"Cancelar"},
      {180, L"This will terminate the installation. Are you sure?",
       L"Esto finalizar\u00e1 la instalaci\u00f3n. \u00bfEst\u00e1 seguro?"},
      {181, L"Morvinta End User License Agreement", L"Acuerdo de Licencia de Usuario Final de Morvinta"},
      {182, L"Initializing download", L"Iniciando la descarga"},
      {183, L"Downloading the latest available components.", L"Descargando los componentes m\u00e1s recientes."},
      {184, L"Download successful. Verifying signature ...", L"Descarga completa. Verificando la firma ..."},
      {185, L"Unable to launch the installer. CreateProcess failed",
       L"Imposible lanzar el instalador. CreateProcess ha fallado"},
      {186, L"Authenticity verification failed. The file might be damaged. Try running the installer again",
       L"Ha fallado la verificaci\u00f3n de autenticidad. El fichero puede estar da\u00f1ado. Pruebe iniciando "
       L"el "
       L"instalador de nuevo."},
      {187, L"Extracting the main application files ...", L"Extrayendo los ficheros de instalaci\u00f3n ..."},
      {188, L"Download failed", L"Descarga fallida"},
      {189, L"Download failed. Retrying...", L"Descarga fallida. Reintentando ..."},
      {190, L"Unable to start the download: %s", L"Imposible iniciar la descarga: %s"},
      {191, L"This will terminate the download. Are you sure?",
       L"Esto cancelar\u00e1 la descarga. \u00bfEst\u00e1 seguro?"},
      {192, L"Unable to obtain a temporary file name", L"Imposible obtener un nombre de fichero temporal"},
      {193, L"Unable to create temporary file for download",
       L"Imposible crear un fichero temporal para la descarga"},
      {194, L"Starting download ...", L"Iniciando la descarga ..."},
      {195, L"Resuming download ...", L"Reintentando la descarga ..."},
      {196, L"Error writing to disk (Not enough space?)",
       L"Error al escribir en disco (\u00bfEspacio insuficiente?)"},
      {197, L"%s %d%% received", L"%s %d%% descargado"},
      {198, L"%s %.02f MB received", L"%s %.02f MB descargados"},
      {199, L"en", L"es"},
      {200, L"1033", L"3082"},
      {201, L"Morvinta is already installed on this device",
       L"\u00a1Ups! Morvinta ya est\u00e1 instalado en este dispositivo"},
      {202,
       L"You don't need to download and install each new version. Morvinta updates itself for you automatically "
       L"when "
       L"there are new features or updates.",
       L"No necesita descargar e instalar cada nueva versi\u00f3n. Morvinta lo hace por usted. Ha sido "
       L"dise\u00f1ado "
       L"para actualizarse de forma transparente y autom\u00e1tica de manera que usted pueda disfrutar de las "
       L"nuevas "
       L"funcionalidades en cuanto son publicadas."},
      {203,
       L"If you are experiencing problems with Morvinta or would like to reinstall you can first try to fix the "
       L"installation by clicking on the \"repair\" option below.",
       L"Si est\u00e1 experimentando problemas con Morvinta y quiere reinstalarlo, debe eliminarlo primero "
       L"usando la "
       L"opci\u00f3n <a>Desinstalar un programa</a> dentro del Panel de Control. Entonces inicie este instalador "
       L"de "
       L"nuevo."},
      {204, L"For further assistance, please contact us at <a>" + email + L"</a>.",
       L"Para mayor informaci\u00f3n, contacte con  <a>" + email + L"</a>."},
      {205, L"Close", L"Cerrar"},
      {206,
       L"Morvinta Installer failed to run. This might be caused by another installer or Windows Update running "
       L"in the "
       L"background. Wait for the running installation to finish and launch Morvinta Installer again.",
       L"No se pudo ejecutar la instalaci\u00f3n de Morvinta. Esto puede ser causado por otro instalador o "
       L"actualizaci\u00f3n de Windows ejecut\u00e1ndose en segundo plano. Espere a que esta instalaci\u00f3n "
       L"finalice y vuelva a lanzar la instalaci\u00f3n de Morvinta."},
      {207, L"Oops! Morvinta can't be installed due to a conflict with %s",
       L"Oops! Morvinta no puede ser instalado debido a un conflicto con %s"},
      {208,
       L"We have detected you're running %s with %s software. Unfortunately, and only on %s, Morvinta && %s are "
       L"not "
       L"yet compatible. We are working on a solution.",
       L"Hemos detectado que est\u00e1 usando %s con %s. Desgraciadamente, y s\u00f3lo en %s, Morvinta y %s "
       L"todav\u00eda no son compatibles. Estamos trabajando en una soluci\u00f3n."},
      {209,
       L"In the meantime, if you really want to use Morvinta we recommend that you replace %s with another "
       L"anti-virus "
       L"software.",
       L"Mientras tanto, si realmente quiere usar Morvinta le recomendamos que reemplace %s con otro paquete "
       L"anti-virus. "},
      {210, L"For further information and support you can visit: <a>" + help + L"</a>",
       L"Para m\u00e1s informaci\u00f3n y soporte, por favor dir\u00edjase a : <a>" + help + L"</a>"},
      {211, L"Repair", L"Reparar"},
      {230, L"%s of %s KB", L"%s de %s KB"},
      {231, L"%s of %s MB", L"%s de %s MB"},
      {232, L"%s of %s GB", L"%s de %s GB"},
      {233, L".", L","},
      {234, L"about %d seconds left", L"quedan unos %d segundos"},
      {235, L"about 1 minute left", L"queda alrededor de 1 minuto"},
      {236, L"about %d minutes left", L"quedan unos %d minutos"},
      {237, L"about 1 hour left", L"queda alrededor de 1 hora"},
      {238, L"about %d hours left", L"quedan unas %d horas"},
      {239, L"%s, %s", L"%s, %s"},
  };
}

// The installing window's texts, the welcome dialog's names for screen readers
// and the download dialog's offline line.
std::vector<TextRow> LaterTexts() {
  return {
      {248, L"Installing Morvinta", L"Instalando Morvinta"},
      {249,
       L"Morvinta is being installed. This takes a few minutes; this window closes by itself when it is done.",
       L"Morvinta se est\u00e1 instalando. Tardar\u00e1 unos minutos; esta ventana se cerrar\u00e1 sola al "
       L"terminar."},
      {250, L"Accept and Install", L"Aceptar e instalar"},
      {251, L"Language", L"Idioma"},
      {254, L"The server cannot be reached. Still trying: check the connection and any proxy.",
       L"No se puede contactar con el servidor. Se sigue intentando: revise la conexi\u00f3n y el proxy."},
  };
}

std::vector<TextRow> AllTexts() {
  std::vector<TextRow> all = Texts();
  for (const TextRow& row : LaterTexts()) all.push_back(row);
  return all;
}

class Resources : public ::testing::Test {
 protected:
  ModuleResources source{Self()};
  LanguageResources resources{source};
};

TEST_F(Resources, EveryTextInBothLanguages) {
  for (int language : {0, 1}) {
    ASSERT_TRUE(resources.SelectLanguage(language));
    for (const TextRow& row : AllTexts())
      EXPECT_EQ(language == 0 ? row.english : row.spanish, resources.GetText(row.id)) << row.id << " " << language;
  }
}

// The link box's text and the box of a second start that cannot tell.
TEST_F(Resources, TextsOfTheBoundaryBoxesInBothLanguages) {
  const TextRow rows[] = {
      {IDS_LINK_COPY,
       L"Morvinta Installer cannot open this address in your browser. Copy it and open it in your browser "
       L"yourself:",
       L"El instalador de Morvinta no puede abrir esta direcci\u00f3n en su navegador. C\u00f3piela y "
       L"\u00e1brala usted mismo en su navegador:"},
      {IDS_INSTANCE_UNCLEAR,
       L"Another Morvinta Installer seems to be running, but this one cannot confirm it. Finish or close any "
       L"other Morvinta Installer, then start this one again. If this message comes back, restart the computer "
       L"first.",
       L"Parece que hay otro instalador de Morvinta en ejecuci\u00f3n, pero este no puede confirmarlo. Termine "
       L"o cierre cualquier otro instalador de Morvinta y vuelva a iniciar este. Si este mensaje aparece de "
       L"nuevo, reinicie antes el equipo."},
  };
  for (int language : {0, 1}) {
    ASSERT_TRUE(resources.SelectLanguage(language));
    for (const TextRow& row : rows)
      EXPECT_EQ(language == 0 ? row.english : row.spanish, resources.GetText(row.id))
          << row.id << " " << language;
  }
}

TEST_F(Resources, EachLanguageHasItsOwnBlocksWithEmptyEntriesAroundTheTexts) {
  // Blocks 11 to 14 hold ids 160 to 223; 160-170 and 212-223 are empty entries.
  for (std::uint16_t language : {9, 10}) {
    for (unsigned block = 11; block <= 14; ++block)
      ASSERT_FALSE(source.Find(kStringTableType, block, language).Empty()) << block << " " << language;
    for (unsigned id = 160; id <= 223; ++id) {
      if (id >= 171 && id <= 211) continue;
      EXPECT_EQ(L"", StringFromBlock(source.Find(kStringTableType, id / 16 + 1, language), id % 16)) << id;
    }
  }
}

TEST_F(Resources, TheDefaultLookupOfThisProcessIsEnglish) {
  // The test bench runs Wine with an English interface; the Spanish one is
  // checked by tests/wine/ui-resources.sh.
  for (const TextRow& row : AllTexts()) {
    wchar_t buffer[1024];
    int length = LoadStringW(Self(), row.id, buffer, 1024);
    EXPECT_EQ(row.english, std::wstring(buffer, length > 0 ? length : 0)) << row.id;
  }
  EXPECT_EQ(L"en", resources.CurrentCode());
  EXPECT_EQ(0, resources.DefaultLanguageIndex());
}

TEST_F(Resources, CommandLineNumbers) {
  struct Case {
    const char* number;
    const wchar_t* current;
    const wchar_t* previous;
  };
  for (const Case& c : {Case{"3082", L"es", L"en"}, Case{"1033", L"en", L"en"}, Case{"1036", L"en", L"pt-br"},
                        Case{"01033", L"en", L"pt-br"}, Case{"9", L"en", L"pt-br"}}) {
    ModuleResources fresh(Self());
    LanguageResources chosen(fresh);
    chosen.ApplyLanguageNumber(c.number);
    EXPECT_EQ(c.current, chosen.CurrentCode()) << c.number;
    EXPECT_EQ(c.previous, chosen.PreviousCode()) << c.number;
    EXPECT_EQ(c.current == std::wstring(L"es") ? L"Instalador de Morvinta" : L"Morvinta Installer",
              chosen.GetText(IDS_TITLE))
        << c.number;
  }
}

// ------------------------------------------------------------- pictures

class Pictures : public Resources {
 protected:
  void SetUp() override { ASSERT_TRUE(graphics.Start()); }
  GraphicsSession graphics;
};

struct PictureRow {
  unsigned id;
  std::uint16_t language;
  UINT width, height;
  Gdiplus::PixelFormat format;
};

TEST_F(Pictures, EachPictureDecodesAtItsSizeAndDepth) {
  std::vector<PictureRow> rows = {{IDP_DOWNLOAD, 9, 621, 388, PixelFormat24bppRGB},
                                  {IDP_HEADER, 9, 621, 90, PixelFormat32bppARGB}};
  for (unsigned id : {IDP_ACCEPT, IDP_ACCEPT_PRESSED}) {
    for (std::uint16_t language : {9, 10, 12, 16}) rows.push_back({id, language, 182, 38, PixelFormat32bppARGB});
    rows.push_back({id, 22, 181, 38, PixelFormat32bppARGB});
  }
  std::vector<std::string> seen;
  for (const PictureRow& row : rows) {
    ResourceBytes bytes = source.Find(NamedType(L"PNG"), row.id, row.language);
    ASSERT_FALSE(bytes.Empty()) << row.id << " " << row.language;
    Picture picture = DecodePicture(bytes.data, bytes.size);
    ASSERT_TRUE(picture) << row.id << " " << row.language;
    EXPECT_EQ(row.width, picture.get()->GetWidth()) << row.id << " " << row.language;
    EXPECT_EQ(row.height, picture.get()->GetHeight()) << row.id << " " << row.language;
    EXPECT_EQ(row.format, picture.get()->GetPixelFormat()) << row.id << " " << row.language;
    seen.emplace_back(reinterpret_cast<const char*>(bytes.data), bytes.size);
  }
  // Every face is a picture of its own (its own words, released or pressed).
  for (std::size_t i = 0; i < seen.size(); ++i)
    for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
  // Only the Accept faces exist in more than one language.
  for (unsigned id : {IDP_DOWNLOAD, IDP_HEADER}) EXPECT_TRUE(source.Find(NamedType(L"PNG"), id, 10).Empty()) << id;
}

TEST_F(Pictures, SpanishTakesItsButtonsAndTheEnglishBanner) {
  ASSERT_TRUE(resources.SelectLanguage(1));
  ResourceBytes accept = resources.Lookup(NamedType(L"PNG"), IDP_ACCEPT);
  ResourceBytes spanish = source.Find(NamedType(L"PNG"), IDP_ACCEPT, 10);
  EXPECT_EQ(spanish.data, accept.data);
  for (unsigned id : {IDP_DOWNLOAD, IDP_HEADER}) {
    EXPECT_EQ(source.Find(NamedType(L"PNG"), id, 9).data, resources.Lookup(NamedType(L"PNG"), id).data) << id;
    EXPECT_TRUE(resources.LoadPicture(id, L"PNG")) << id;
  }
  EXPECT_FALSE(resources.LoadPicture(999, L"PNG"));
}

TEST_F(Pictures, ADecodedPictureNeedsNoneOfTheBytesItCameFrom) {
  ResourceBytes bytes = source.Find(NamedType(L"PNG"), IDP_HEADER, 9);
  std::vector<unsigned char> copy(bytes.data, bytes.data + bytes.size);
  Picture picture = DecodePicture(copy.data(), copy.size());
  std::fill(copy.begin(), copy.end(), 0);
  copy.clear();
  copy.shrink_to_fit();
  ASSERT_TRUE(picture);
  // Drawing reads the pixels now, long after the bytes are gone.
  Gdiplus::Bitmap target(621, 90, PixelFormat32bppARGB);
  Gdiplus::Graphics canvas(&target);
  ASSERT_EQ(Gdiplus::Ok, canvas.DrawImage(picture.get(), 0, 0, 621, 90));
  Gdiplus::Color pixel;
  ASSERT_EQ(Gdiplus::Ok, target.GetPixel(5, 45, &pixel));
  EXPECT_EQ(255, pixel.GetA());
  EXPECT_GT(pixel.GetB(), pixel.GetR());  // the banner's blue
}

TEST_F(Pictures, BytesThatAreNoPictureDecodeToNone) {
  const std::string notPng = "not a picture at all";
  EXPECT_FALSE(DecodePicture(notPng.data(), notPng.size()));
  EXPECT_FALSE(DecodePicture(nullptr, 10));
  EXPECT_FALSE(DecodePicture(notPng.data(), 0));
}

TEST(Icon, TheProgramIconAtTheSizesOfTheDialogs) {
  for (int size : {16, 32, 48}) {
    IconOwner icon(static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCEW(IDI_MORVINTA), IMAGE_ICON, size, size, 0)));
    ASSERT_TRUE(icon) << size;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(size, colour.bmWidth);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

// -------------------------------------------------------------- licence

TEST_F(Resources, TheLicenceIsAnRtfDocumentClosedByOneNul) {
  for (std::uint16_t language : {9, 10}) {
    ResourceBytes bytes = source.Find(NamedType(L"RTF"), IDR_LICENCE, language);
    ASSERT_GT(bytes.size, 1000u) << language;
    const char* text = reinterpret_cast<const char*>(bytes.data);
    EXPECT_EQ(0, std::strncmp(text, "{\\rtf1\\ansi\\ansicpg1252", 23)) << language;
    EXPECT_EQ('\0', text[bytes.size - 1]) << language;
    EXPECT_EQ(bytes.size - 1, std::strlen(text)) << language;  // no other NUL
  }
  for (int language : {0, 1}) {
    resources.SelectLanguage(language);
    std::string document = resources.LoadDocument(L"RTF");
    EXPECT_EQ(source.Find(NamedType(L"RTF"), IDR_LICENCE, language == 0 ? 9 : 10).size - 1, document.size());
  }
}

// What the viewer shows: the document through the rich-text control, read as RTF.
std::wstring Rendered(const std::string& document) {
  WindowOwner edit(CreateWindowExW(0, L"RichEdit50W", L"", WS_POPUP | ES_MULTILINE | ES_READONLY, 0, 0, 600, 400,
                                   nullptr, nullptr, Self(), nullptr));
  if (!edit) return L"(no control)";
  SendMessageW(edit.get(), EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
  SETTEXTEX how = {ST_DEFAULT, CP_ACP};
  SendMessageW(edit.get(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(document.c_str()));
  int length = GetWindowTextLengthW(edit.get());
  std::wstring text(length + 1, L'\0');
  text.resize(GetWindowTextW(edit.get(), &text[0], length + 1));
  return text;
}

TEST_F(Resources, TheRichTextControlReadsTheLicenceInEachLanguage) {
  HMODULE richEdit = LoadSystemLibrary(L"msftedit.dll").release();  // stays loaded, as in the installer
  ASSERT_NE(nullptr, richEdit);
  struct Case {
    int language;
    const wchar_t* title;
    const wchar_t* accented;
  };
  for (const Case& c : {Case{0, L"SAMPLE LICENCE AGREEMENT: TO BE REPLACED BEFORE RELEASE", L"binds nobody"},
                        Case{1, L"SE SUSTITUIR\u00c1 ANTES DE LA PUBLICACI\u00d3N",
                             L"(\u00e1, \u00e9, \u00ed, \u00f3, \u00fa, \u00f1, \u00fc)"}}) {
    resources.SelectLanguage(c.language);
    std::wstring shown = Rendered(resources.LoadDocument(L"RTF"));
    EXPECT_NE(std::wstring::npos, shown.find(c.title)) << c.language;
    EXPECT_NE(std::wstring::npos, shown.find(c.accented)) << c.language;
    EXPECT_EQ(std::wstring::npos, shown.find(L"\\rtf")) << c.language;
  }
}

// ----------------------------------------------------- dialog templates

std::wstring ClassName(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return L"Button";
    case 0x81: return L"Edit";
    case 0x82: return L"Static";
    case 0x83: return L"ListBox";
    case 0x84: return L"ScrollBar";
    case 0x85: return L"ComboBox";
  }
  return L"#" + std::to_wstring(ordinal);
}

struct Control {
  DWORD id;
  std::wstring className;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  std::wstring text;
};

struct Template {
  DWORD style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring caption, font;
  WORD pointSize = 0;
  std::vector<Control> controls;
};

// Reads a DLGTEMPLATEEX, the layout windres writes for DIALOGEX.
class TemplateReader {
 public:
  explicit TemplateReader(ResourceBytes bytes) : base(bytes.data), at(bytes.data), end(bytes.data + bytes.size) {}

  bool Read(Template& out) {
    if (Word() != 1 || Word() != 0xFFFF) return false;
    Dword();  // help id
    out.exStyle = Dword();
    out.style = Dword();
    WORD count = Word();
    out.x = Short(), out.y = Short(), out.cx = Short(), out.cy = Short();
    NameOrOrdinal();  // menu
    NameOrOrdinal();  // class
    out.caption = String();
    if (out.style & DS_SETFONT) {
      out.pointSize = Word();
      Word(), Byte(), Byte();
      out.font = String();
    }
    for (WORD i = 0; i < count && ok; ++i) {
      Align();
      Control c;
      Dword();  // help id
      c.exStyle = Dword();
      c.style = Dword();
      c.x = Short(), c.y = Short(), c.cx = Short(), c.cy = Short();
      c.id = Dword();
      c.className = NameOrOrdinal();
      c.text = NameOrOrdinal();
      WORD extra = Word();
      Skip(extra);
      out.controls.push_back(c);
    }
    return ok;
  }

 private:
  bool Has(std::size_t n) { return ok = ok && static_cast<std::size_t>(end - at) >= n; }
  BYTE Byte() { return Has(1) ? *at++ : 0; }
  WORD Word() {
    if (!Has(2)) return 0;
    WORD v = static_cast<WORD>(at[0] | (at[1] << 8));
    at += 2;
    return v;
  }
  short Short() { return static_cast<short>(Word()); }
  DWORD Dword() { return Word() | (static_cast<DWORD>(Word()) << 16); }
  void Skip(std::size_t n) {
    if (Has(n)) at += n;
  }
  // Items start on a 4-byte boundary of the template.
  void Align() {
    while (ok && (at - base) % 4 != 0) Byte();
  }
  std::wstring String() {
    std::wstring s;
    for (WORD c = Word(); ok && c != 0; c = Word()) s.push_back(static_cast<wchar_t>(c));
    return s;
  }
  std::wstring NameOrOrdinal() {
    if (!Has(2)) return std::wstring();
    WORD first = static_cast<WORD>(at[0] | (at[1] << 8));
    if (first == 0xFFFF) {
      Word();
      return ClassName(Word());
    }
    return String();
  }

  const unsigned char* base;
  const unsigned char* at;
  const unsigned char* end;
  bool ok = true;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPictureStatic = kChild | SS_BITMAP | SS_CENTERIMAGE;
constexpr DWORD kText = kChild | SS_LEFT;
constexpr DWORD kTopLevel = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

struct TemplateRow {
  unsigned id;
  DWORD style, exStyle;
  short cx, cy;
  std::vector<Control> controls;  // texts compared only where given
};

std::vector<TemplateRow> Templates() {
  return {
      {IDD_DOWNLOAD,
       kTopLevel | DS_CENTER | WS_VISIBLE,
       WS_EX_APPWINDOW,
       414,
       287,
       {{IDC_PICTURE_AREA, L"Static", kPictureStatic, 0, 0, 0, 414, 239, L""},
        {IDC_SEPARATOR, L"Static", kPictureStatic, 0, 0, 239, 414, 1, L""},
        {IDC_STATUS, L"Static", kText | WS_GROUP, 0, 5, 245, 400, 9, L"Preparing download."},
        {IDC_DETAIL, L"Static", kText, 0, 5, 255, 400, 9, L""},
        {IDC_PROGRESS, L"msctls_progress32", kChild | PBS_SMOOTH | WS_BORDER, 0, 7, 267, 400, 13, L""}}},
      {IDD_WELCOME,
       kTopLevel | DS_CENTER | WS_VISIBLE,
       WS_EX_APPWINDOW,
       414,
       276,
       {{IDC_LANGUAGE_LABEL, L"Static", WS_CHILD | SS_LEFT, 0, 270, 23, 45, 9, L"Language"},
        {IDC_LANGUAGE, L"ComboBox", kChild | CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP,
         WS_EX_TRANSPARENT, 319, 21, 81, 30, L""},
        {IDC_HEADER, L"Static", kPictureStatic, 0, 0, 0, 414, 61, L""},
        {IDC_OPTIONS_HEADING, L"Static", kText, 0, 14, 134, 384, 27,
         L"Morvinta recommends the following protection settings:\n(You can always change these later)"},
        {IDC_BROWSING_OPTION, L"Button", kChild | BS_AUTOCHECKBOX | BS_VCENTER | WS_TABSTOP, 0, 21, 162, 380, 12,
         L"Protect my kids' browsing"},
        {IDC_SEARCH_OPTION, L"Button", kChild | BS_AUTOCHECKBOX | BS_MULTILINE | BS_VCENTER | WS_TABSTOP, 0, 21,
         192, 390, 12, L"Protect my kids' searches"},
        {IDC_LICENCE_LINK, L"SysLink", kChild | WS_TABSTOP, 0, 14, 119, 372, 29, L""},
        {IDC_ACCEPT, L"Button", kChild | BS_OWNERDRAW | BS_FLAT | WS_TABSTOP, 0, 273, 236, 123, 27,
         L"Accept EULA and Install"},
        {IDC_CANCEL, L"Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 210, 242, 50, 14, L""},
        {IDC_HEADER_LINE, L"Static", kPictureStatic, 0, 0, 55, 414, 1, L""},
        {IDC_OPTIONS_LINE, L"Static", kPictureStatic, 0, 15, 152, 382, 1, L""},
        {IDC_HEADING, L"Static", kText, 0, 14, 102, 364, 15, L""},
        {IDC_BROWSING_TEXT, L"Static", kText, 0, 33, 102, 364, 12,
         L"by activating the Morvinta kids' browser safety toolbar on this device."},
        {IDC_SEARCH_TEXT, L"Static", kText, 0, 33, 203, 365, 22,
         L"by setting Morvinta Protected Search as the default search provider on this device."}}},
      {IDD_LICENCE,
       kTopLevel,
       0,
       493,
       210,
       {{IDC_LICENCE_TEXT, L"RichEdit50W",
         kChild | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_READONLY, WS_EX_RIGHT, 0, 0, 493, 209,
         L""}}},
      {IDD_NOTICE,
       kTopLevel | DS_CENTER | WS_VISIBLE,
       WS_EX_APPWINDOW,
       414,
       276,
       {{IDC_HEADER, L"Static", kPictureStatic, 0, 0, 0, 414, 61, L""},
        {IDC_REPAIR_ADVICE, L"SysLink", kChild | WS_TABSTOP, 0, 14, 164, 392, 41, L""},
        {IDC_NOTICE_BUTTON, L"Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 347, 244, 50, 14, L""},
        {IDC_HEADER_LINE, L"Static", kPictureStatic, 0, 0, 55, 414, 1, L""},
        {IDC_HEADING, L"Static", kText, 0, 14, 88, 356, 27, L""},
        {IDC_NOTICE_BODY, L"Static", kText, 0, 14, 123, 392, 40, L""},
        {IDC_SUPPORT_LINK, L"SysLink", kChild | WS_TABSTOP, 0, 14, 207, 391, 27, L""}}},
      {IDD_INSTALLING,
       kTopLevel | WS_MINIMIZEBOX | DS_CENTER,
       WS_EX_APPWINDOW,
       240,
       58,
       {{IDC_STATUS, L"Static", kText, 0, 10, 9, 220, 20, L""},
        {IDC_PROGRESS, L"msctls_progress32", kChild | PBS_MARQUEE | WS_BORDER, 0, 10, 35, 220, 12, L""}}},
  };
}

TEST(DialogTemplates, EveryControlWithItsIdStylePositionAndSize) {
  for (const TemplateRow& row : Templates()) {
    ModuleResources source(Self());
    ResourceBytes bytes = source.Find(ResourceType{5, nullptr}, row.id, 9);  // RT_DIALOG, English
    ASSERT_FALSE(bytes.Empty()) << row.id;
    Template t;
    ASSERT_TRUE(TemplateReader(bytes).Read(t)) << row.id;
    EXPECT_EQ(row.style, t.style) << row.id;
    EXPECT_EQ(row.exStyle, t.exStyle) << row.id;
    EXPECT_EQ(row.cx, t.cx) << row.id;
    EXPECT_EQ(row.cy, t.cy) << row.id;
    EXPECT_EQ(8, t.pointSize) << row.id;
    EXPECT_EQ(L"MS Shell Dlg", t.font) << row.id;
    const wchar_t* caption = row.id == IDD_LICENCE      ? L"Morvinta End User License Agreement"
                             : row.id == IDD_INSTALLING ? L"Installing Morvinta"
                                                        : L"Morvinta Installer";
    EXPECT_EQ(caption, t.caption) << row.id;
    ASSERT_EQ(row.controls.size(), t.controls.size()) << row.id;
    for (std::size_t i = 0; i < t.controls.size(); ++i) {  // template order is the tab order
      const Control &want = row.controls[i], &got = t.controls[i];
      EXPECT_EQ(want.id, got.id) << row.id << " #" << i;
      EXPECT_EQ(0, lstrcmpiW(want.className.c_str(), got.className.c_str())) << want.id << " " << got.className;
      EXPECT_EQ(want.style, got.style) << want.id;
      EXPECT_EQ(want.exStyle, got.exStyle) << want.id;
      EXPECT_EQ(want.x, got.x) << want.id;
      EXPECT_EQ(want.y, got.y) << want.id;
      EXPECT_EQ(want.cx, got.cx) << want.id;
      EXPECT_EQ(want.cy, got.cy) << want.id;
      if (!want.text.empty()) {
        EXPECT_EQ(want.text, got.text) << want.id;
      }
    }
  }
}

INT_PTR CALLBACK QuietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(DialogTemplates, EachTemplateMakesAWindowWithAllItsControls) {
  INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS | ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  ASSERT_NE(nullptr, LoadSystemLibrary(L"msftedit.dll").release());  // stays loaded
  for (const TemplateRow& row : Templates()) {
    WindowOwner dialog(CreateDialogParamW(Self(), MAKEINTRESOURCEW(row.id), nullptr, &QuietProcedure, 0));
    ASSERT_TRUE(dialog) << row.id << " error " << GetLastError();
    for (const Control& control : row.controls) {
      HWND child = GetDlgItem(dialog.get(), control.id);
      ASSERT_NE(nullptr, child) << row.id << " " << control.id;
      wchar_t name[64] = {};
      GetClassNameW(child, name, 64);
      EXPECT_EQ(0, lstrcmpiW(control.className.c_str(), name)) << control.id << " " << name;
    }
  }
}

// ------------------------------------------------------ the real program

TEST(Program, CarriesTheSameResources) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::wstring program(path, length);
  program = program.substr(0, program.find_last_of(L'\\')) + L"\\..\\MorvintaSetup.exe";
  ModuleOwner module(LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module) << "error " << GetLastError();
  ModuleResources theirs(module.get()), ours(Self());
  struct Item {
    ResourceType type;
    unsigned id;
    std::uint16_t language;
  };
  std::vector<Item> items;
  for (std::uint16_t language : {9, 10})
    for (unsigned block = 11; block <= 16; ++block) items.push_back({kStringTableType, block, language});
  for (unsigned id : {IDP_ACCEPT, IDP_ACCEPT_PRESSED})
    for (std::uint16_t language : {9, 10, 12, 16, 22}) items.push_back({NamedType(L"PNG"), id, language});
  items.push_back({NamedType(L"PNG"), IDP_DOWNLOAD, 9});
  items.push_back({NamedType(L"PNG"), IDP_HEADER, 9});
  items.push_back({NamedType(L"RTF"), IDR_LICENCE, 9});
  items.push_back({NamedType(L"RTF"), IDR_LICENCE, 10});
  for (unsigned id : {IDD_DOWNLOAD, IDD_WELCOME, IDD_LICENCE, IDD_NOTICE, IDD_INSTALLING, IDD_LINK_BOX})
    items.push_back({ResourceType{5, nullptr}, id, 9});
  items.push_back({ResourceType{14, nullptr}, IDI_MORVINTA, 9});  // RT_GROUP_ICON
  for (const Item& item : items) {
    ResourceBytes a = theirs.Find(item.type, item.id, item.language), b = ours.Find(item.type, item.id, item.language);
    ASSERT_FALSE(a.Empty()) << item.id << " " << item.language;
    ASSERT_EQ(b.size, a.size) << item.id << " " << item.language;
    EXPECT_EQ(0, std::memcmp(a.data, b.data, a.size)) << item.id << " " << item.language;
  }
  // And its manifest is still there.
  EXPECT_FALSE(theirs.FindDefault(ResourceType{24, nullptr}, 1).Empty());  // RT_MANIFEST
}

}  // namespace
