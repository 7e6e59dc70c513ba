#pragma once
// The coroutine library of the build's standard library. The web build's (libc++ 13) still has it
// under std::experimental, and without WebAssembly tail calls a handle-returning await_suspend
// cannot transfer control symmetrically, so routines there resume their parent by a plain call.
#if defined(__EMSCRIPTEN__)
#include <experimental/coroutine>
#define PILEUP_SYMMETRIC_TRANSFER 0
namespace pileup::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
}  // namespace pileup::coro
#else
#include <coroutine>
#define PILEUP_SYMMETRIC_TRANSFER 1
namespace pileup::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
}  // namespace pileup::coro
#endif
