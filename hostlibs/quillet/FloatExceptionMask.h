#pragma once
// Runs plug-in code with every floating-point exception masked on the calling thread: the object
// saves the thread's floating-point environment and masks all exceptions; its end puts the saved
// environment back (masks, rounding, flush modes and flags), whatever the plug-in changed.

#include <cfenv>

namespace quillet {

class TFloatExceptionMask {
public:
    TFloatExceptionMask();
    ~TFloatExceptionMask();
    TFloatExceptionMask(const TFloatExceptionMask&) = delete;
    TFloatExceptionMask& operator=(const TFloatExceptionMask&) = delete;

private:
    std::fenv_t FSaved;
};

}  // namespace quillet
