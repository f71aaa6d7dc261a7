#pragma once

// Routines are C++20 coroutines. Toolchains whose library still ships them only as
// <experimental/coroutine> (the WebAssembly one) get the same names in std.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
