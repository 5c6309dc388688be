// SPDX-License-Identifier: MIT
// The one door to SANE: a table of the SANE entry points. Everything above
// it calls SANE through a SaneApi, so tests can put another table in. The
// library's own table reaches SANE in the engine process; the library itself
// uses SANE's headers only and never links libsane.
#pragma once

#include <sane/sane.h>

namespace eztw {

// The entry points every SANE library has: the dll backend's and each
// backend's own (there named sane_BACKEND_init and so on).
struct SaneCalls {
  SANE_Status (*init)(SANE_Int* version, SANE_Auth_Callback auth);
  void (*exit)();
  SANE_Status (*getDevices)(const SANE_Device*** list, SANE_Bool localOnly);
  SANE_Status (*open)(SANE_String_Const name, SANE_Handle* handle);
  void (*close)(SANE_Handle handle);
  const SANE_Option_Descriptor* (*getOptionDescriptor)(SANE_Handle handle, SANE_Int option);
  SANE_Status (*controlOption)(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                               SANE_Int* info);
  SANE_Status (*getParameters)(SANE_Handle handle, SANE_Parameters* params);
  SANE_Status (*start)(SANE_Handle handle);
  SANE_Status (*read)(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
  void (*cancel)(SANE_Handle handle);
};

struct SaneApi : SaneCalls {
  SANE_String_Const (*strstatus)(SANE_Status status);
};

// The status of a call whose SANE ran in an engine process that ended or
// was ended (a backend crashed, or hung past its deadline). SANE's own
// statuses stop at 13; 15 is still a value of its enumeration.
inline constexpr SANE_Status kSaneDriverStopped = static_cast<SANE_Status>(15);

// The system's libsane in the engine process beside libeztw32.so: the
// library's default.
const SaneApi& engineSane();

}  // namespace eztw
