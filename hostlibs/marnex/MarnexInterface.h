#pragma once
// The exported interface of libMarnex.so: 34 functions over the library's module state, all with the
// C calling convention (this header is also read by C programs). Wide texts are UTF-16 code units;
// 8-bit texts are UTF-8; the parent window is the caller's QWidget*. Returned pointers point into
// library storage: plug-in names stay valid until the next InitPlugins; page titles, help names,
// preset names and the class id text until the next SetupFilter or KillFilter. Statuses are COM
// result codes (0 success, negative failure). Index arguments beyond their count give an empty text,
// 0 or -1 (ShowPage: 1).
//
// Order of calls: InitPlugins once after loading, GetNumPlugs and GetNextPlugInName, SetPath. Per use
// of an effect: SetCallback, SetSampleParams, SetupFilter; then pages and presets; Connect,
// StartGraph, per block GetNumOutChans (ReConnectSink when it changed), GetDevBuf, GetBufferSize,
// Deliver; StopGraph, Disconnect; KillPage when the pages go; KillFilter when the effect is finished
// with. The set-up, page and preset calls come from the thread that owns the parent window, the audio
// calls from one thread at a time.

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

typedef char16_t MarnexChar;

// The library is built with hidden symbols; these are the ones it exports.
#if defined(__GNUC__)
#define MARNEX_API __attribute__((visibility("default")))
#else
#define MARNEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Receives processed PCM: the bytes belong to the library and are valid only during the call. Runs
// on the delivering thread or on the effect's streaming thread, under the host sink's lock; it must
// not call back into the library. Its result is ignored.
typedef int16_t (*THostDataCallback)(void* Data, int32_t Count);

MARNEX_API int32_t Connect(void);
MARNEX_API int32_t Deliver(uint16_t Bytes);
MARNEX_API int32_t Disconnect(void);
MARNEX_API uint32_t GetBlockAlign(void);
MARNEX_API int32_t GetBufferSize(void);
MARNEX_API const char* GetCLSID(void);
MARNEX_API void* GetDevBuf(void);
MARNEX_API const MarnexChar* GetHelpFile(uint16_t Page);
MARNEX_API const MarnexChar* GetInternalPresetName(uint16_t Preset);
MARNEX_API const MarnexChar* GetNextPlugInName(uint16_t Index);
MARNEX_API int32_t GetNumInternalPresets(void);
MARNEX_API int32_t GetNumOutChans(void);
MARNEX_API int32_t GetNumPages(void);
MARNEX_API int32_t GetNumPlugs(void);
MARNEX_API int32_t GetOutRate(void);
MARNEX_API int32_t GetSheetSizeX(uint16_t Page);
MARNEX_API int32_t GetSheetSizeY(uint16_t Page);
MARNEX_API const MarnexChar* GetTabName(uint16_t Page);
MARNEX_API int32_t InitPlugins(void);
MARNEX_API int32_t KillFilter(void);
MARNEX_API int32_t KillPage(void);
MARNEX_API int32_t LoadPersistData(const char* Name);
MARNEX_API int32_t ReConnectSink(void);
MARNEX_API int32_t Repaint(void);
MARNEX_API int32_t SavePersistData(const char* Name);
MARNEX_API int32_t SetCallback(THostDataCallback Callback);
MARNEX_API int32_t SetInternalPreset(uint16_t Preset);
MARNEX_API int32_t SetOrig(int32_t X, int32_t Y);
MARNEX_API int32_t SetPath(const char* Folder);
MARNEX_API int32_t SetSampleParams(uint16_t Bits, uint32_t Rate, uint16_t Channels);
MARNEX_API int32_t SetupFilter(uint16_t Index, void* ParentWindow);
MARNEX_API int32_t ShowPage(uint16_t Page);
MARNEX_API int32_t StartGraph(void);
MARNEX_API int32_t StopGraph(void);

#ifdef __cplusplus
}
#endif
