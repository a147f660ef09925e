// The flow's checks of the machine before anything is installed: conflicting
// security products, an installed product, the Komodia service. Each check
// that cannot be made counts as "not found".
#pragma once

#include <string>

class CheckSteps {
 public:
  bool FindConflictingProduct(std::wstring& product, std::wstring& system);
  bool IsProductInstalled();
  bool ReadKomodiaService(std::wstring& serviceName);
};
