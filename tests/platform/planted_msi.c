/* A stand-in msi.dll, put beside the test programs as a planted library
   would be put beside the installer in a download folder. Each export
   answers what the real one never would for the test product codes. */
#include <windows.h>

__declspec(dllexport) int WINAPI MorvintaPlantedLibrary(void) { return 1; }

/* INSTALLSTATE_DEFAULT for every product: "installed". */
__declspec(dllexport) int WINAPI MsiQueryProductStateW(const wchar_t* product) {
  (void)product;
  return 5;
}

__declspec(dllexport) UINT WINAPI MsiEnumRelatedProductsW(const wchar_t* upgrade, DWORD reserved,
                                                          DWORD index, wchar_t* product) {
  (void)upgrade;
  (void)reserved;
  if (index > 0) return 259; /* ERROR_NO_MORE_ITEMS */
  lstrcpyW(product, L"{00000000-0000-0000-0000-0000000000AA}");
  return 0;
}
