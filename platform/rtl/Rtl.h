#pragma once
// The Delphi run-time helpers in one include: exceptions, rounding, integer texts, colour texts.

#include "platform/rtl/Graphics.h"
#include "platform/rtl/SysUtils.h"
