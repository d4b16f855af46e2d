#pragma once
// The plain C interface of libQuillet.so, the host of one VST 2 effect at a time. The program loads
// the library by path and binds these eight names with the Proc types of QuilletProcs.h.
//
// Order of use: SetSampleParams (sizes the buffers), OpenPlugin, then any number of GetSetInfo and
// ProcessPlugInToo calls, then RemovePlugin before the library is unloaded. Everything but
// ProcessPlugInToo comes from one thread (the program's main thread); ProcessPlugInToo comes from one
// worker at a time. No lock is taken: RemovePlugin and SetSampleParams must not be called while a
// worker is inside ProcessPlugInToo. Every call that reaches the effect runs it with all
// floating-point exceptions masked and puts the caller's floating-point environment back afterwards.

#include "hostlibs/quillet/QuilletProcs.h"

#include <cstdint>
#include <type_traits>

extern "C" {

// Loads the plug-in library at Path, starts its effect (told the rate and block size last given to
// SetSampleParams) and, when the effect has an editor and ParentWindow is an X11 window id (not
// null), opens the editor inside it. *Rect receives a pointer to the editor's rectangle, or to the
// default {0, 0, 400, 400} when no editor was opened; it stays valid until the next OpenPlugin or
// RemovePlugin. 0 opened, 1 failed (the library may stay loaded until RemovePlugin).
int32_t OpenPlugin(void* ParentWindow, const char* Path, EditorRect** Rect);
// Switches the effect off, closes its editor and the effect, unloads its library and frees the
// buffers. Always 1.
uint8_t RemovePlugin();
// Stores the block size in frames and the rate, and sizes the buffers for that many frames; an open
// effect is told both (1), else 0.
uint8_t SetSampleParams(int32_t BlockFrames, float SampleRate);
// Parameter texts (6 unit, 7 value, 8 name, into Text, which must hold at least 256 bytes), editor
// idle (19), set (64: Value / 256) and get (128: 0..256) a parameter, program count (0x2000),
// parameter count (0x4000); any other selector goes to the dispatcher as its opcode. 0 without an
// effect or for a parameter index out of range.
int32_t GetSetInfo(int32_t Selector, int32_t Index, int32_t Value, int32_t Reserved, char* Text);
// Runs Frames frames of 16-bit PCM (Channels 1 or 2, interleaved) through the effect into two 16-bit
// arrays of Frames samples each; without an effect the input is copied (mono to both sides). 1 done;
// 0 refused, outputs untouched: a channel count other than 1 or 2, or more frames than the block size
// of SetSampleParams while an effect is open.
int32_t ProcessPlugInToo(const int16_t* In, int16_t* OutLeft, int16_t* OutRight, int32_t Frames, int16_t Channels,
                         int32_t Reserved);
// Always null.
void* ReturnPointer();
// 1 when the open effect's flags word has any bit of Mask; 0 without an effect.
uint8_t checkFlag(int32_t Mask);
// Any thread: the caller has given up the OpenPlugin in progress (none: nothing happens). That open
// stops once the call into the effect it is in returns: an effect not yet switched on is closed, no
// editor is opened, and OpenPlugin answers 1; RemovePlugin then removes what is left.
void AbandonOpen();

}  // extern "C"

static_assert(std::is_same_v<TOpenPluginProc, decltype(&OpenPlugin)>);
static_assert(std::is_same_v<TRemovePluginProc, decltype(&RemovePlugin)>);
static_assert(std::is_same_v<TSetSampleParamsProc, decltype(&SetSampleParams)>);
static_assert(std::is_same_v<TGetSetInfoProc, decltype(&GetSetInfo)>);
static_assert(std::is_same_v<TProcessPlugInTooProc, decltype(&ProcessPlugInToo)>);
static_assert(std::is_same_v<TReturnPointerProc, decltype(&ReturnPointer)>);
static_assert(std::is_same_v<TcheckFlagProc, decltype(&checkFlag)>);
static_assert(std::is_same_v<TAbandonOpenProc, decltype(&AbandonOpen)>);
