/*
 * feholdexcept saves the environment and masks all exceptions; fesetenv restores it at
 * destruction.
 */
#include "hostlibs/quillet/FloatExceptionMask.h"

namespace quillet {

TFloatExceptionMask::TFloatExceptionMask()
{
    std::feholdexcept(&FSaved);
}

TFloatExceptionMask::~TFloatExceptionMask()
{
    std::fesetenv(&FSaved);
}

}  // namespace quillet
