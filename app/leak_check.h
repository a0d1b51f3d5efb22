#pragma once
// The programs leave leak checking to the test processes, which hold the code: a
// program's own exit may leave Qt's pending objects to the system, which is no fault.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

inline void LeaveLeakChecksToTheTests()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}
