#pragma once
// The types of libQuillet.so's interface without its function declarations, for programs that bind
// the library by name (Quillet.h declares the functions and says what each does).

#include <cstdint>

extern "C" {

// The editor rectangle as the effect reports it: top, left, bottom, right in pixels.
struct EditorRect {
    int16_t Top;
    int16_t Left;
    int16_t Bottom;
    int16_t Right;
};

}  // extern "C"

using TOpenPluginProc = int32_t (*)(void* ParentWindow, const char* Path, EditorRect** Rect);
using TRemovePluginProc = uint8_t (*)();
using TSetSampleParamsProc = uint8_t (*)(int32_t BlockFrames, float SampleRate);
using TGetSetInfoProc = int32_t (*)(int32_t Selector, int32_t Index, int32_t Value, int32_t Reserved, char* Text);
using TProcessPlugInTooProc = int32_t (*)(const int16_t* In, int16_t* OutLeft, int16_t* OutRight, int32_t Frames,
                                          int16_t Channels, int32_t Reserved);
using TReturnPointerProc = void* (*)();
using TcheckFlagProc = uint8_t (*)(int32_t Mask);
using TAbandonOpenProc = void (*)();
