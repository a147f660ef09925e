#include "app/check_steps_win.h"

// The checks are not in the program yet: nothing is found.
bool CheckSteps::FindConflictingProduct(std::wstring&, std::wstring&) { return false; }

bool CheckSteps::IsProductInstalled() { return false; }

bool CheckSteps::ReadKomodiaService(std::wstring&) { return false; }
