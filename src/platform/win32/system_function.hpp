#pragma once
// A function of a system DLL looked up at run time: one Windows may not have (the newer DPI
// calls), or one of a DLL that only some runs need loaded.
#include <windows.h>

namespace platform {

// `name` in `module` as a pointer of type F, or null where either is missing.
template <class F>
F SystemFunction(HMODULE module, const char* name) {
  const FARPROC found = module ? GetProcAddress(module, name) : nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(found));
}

}  // namespace platform
