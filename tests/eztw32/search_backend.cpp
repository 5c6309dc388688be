// SPDX-License-Identifier: MIT
// A SANE backend for device searches, built once per way of answering and
// loaded by SANE's dll backend under the name BACKEND_NAME:
//   SEARCH_FAST   lists "<name>:0" at once
//   SEARCH_SLOW   lists "<name>:0" after $EZTW32_TEST_SLOW_MS (default 1500) ms
//   SEARCH_HANG   never returns from sane_get_devices
//   SEARCH_CRASH  crashes in sane_get_devices
//   SEARCH_FAIL   answers sane_get_devices with an I/O error (which SANE's
//                 dll backend passes on as a list without its devices)
#include <sane/sane.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#define BACKEND_API extern "C" __attribute__((visibility("default")))
#define PASTE(a, b, c) a##b##c
#define ENTRY(b, op) PASTE(sane_, b, op)
#define OP(op) ENTRY(BACKEND_NAME, _##op)
#define TEXT(x) #x
#define NAME_OF(x) TEXT(x)

namespace {

const SANE_Device kDevice{"0", "Search", NAME_OF(BACKEND_NAME), "virtual device"};
const SANE_Device* kList[] = {&kDevice, nullptr};

}  // namespace

BACKEND_API SANE_Status OP(init)(SANE_Int* version, SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(1, 0, 0);
  return SANE_STATUS_GOOD;
}

BACKEND_API void OP(exit)() {}

BACKEND_API SANE_Status OP(get_devices)(const SANE_Device*** list, SANE_Bool) {
#if defined(SEARCH_SLOW)
  const char* ms = std::getenv("EZTW32_TEST_SLOW_MS");
  ::usleep(static_cast<useconds_t>((ms ? std::atoi(ms) : 1500) * 1000));
#elif defined(SEARCH_HANG)
  for (;;) ::pause();
#elif defined(SEARCH_CRASH)
  std::raise(SIGSEGV);
#elif defined(SEARCH_FAIL)
  return SANE_STATUS_IO_ERROR;
#endif
  *list = kList;
  return SANE_STATUS_GOOD;
}

BACKEND_API SANE_Status OP(open)(SANE_String_Const, SANE_Handle*) { return SANE_STATUS_INVAL; }
