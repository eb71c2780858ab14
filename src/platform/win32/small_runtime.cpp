// Linked into Tiverlank.exe only, in place of parts of the C++ runtime that a
// static build would otherwise carry for nothing (they were most of its size).
#include <bits/functexcept.h>

#include <cstdlib>
#include <new>
#include <string>

#include "common/failure.hpp"

// The default terminate handler prints the exception's demangled type, which
// links the whole demangler. The program reports its own failures in boxes; a
// terminate here means there is nothing left to report to.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The standard library's throw helpers (std::string, std::vector and std::function
// call them) would bring every standard exception class with their own string
// copies. They throw our small Failure instead, so a failure in a tick is still
// caught and reported as one.
namespace std {
void __throw_bad_exception() { throw Failure("bad exception"); }
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_alloc(); }
void __throw_bad_cast() { throw Failure("bad cast"); }
void __throw_bad_typeid() { throw Failure("bad typeid"); }
void __throw_logic_error(const char* what) { throw Failure(what); }
void __throw_domain_error(const char* what) { throw Failure(what); }
void __throw_invalid_argument(const char* what) { throw Failure(what); }
void __throw_length_error(const char* what) { throw Failure(what); }
void __throw_out_of_range(const char* what) { throw Failure(what); }
void __throw_out_of_range_fmt(const char* what, ...) { throw Failure(what); }
void __throw_runtime_error(const char* what) { throw Failure(what); }
void __throw_range_error(const char* what) { throw Failure(what); }
void __throw_overflow_error(const char* what) { throw Failure(what); }
void __throw_underflow_error(const char* what) { throw Failure(what); }
void __throw_bad_function_call() { throw Failure("bad function call"); }
}  // namespace std

// From GCC 13 the library keeps one member of std::string and std::wstring, _M_replace_cold, for
// itself even under C++20, and taking it from there brings the library's whole instantiation of
// both classes (some 60 KB) for that one function. Instantiated here, only it comes in.
#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE >= 13 && _GLIBCXX_USE_CXX11_ABI
template void std::string::_M_replace_cold(char*, size_type, const char*, const size_type, const size_type);
template void std::wstring::_M_replace_cold(wchar_t*, size_type, const wchar_t*, const size_type, const size_type);
#endif
