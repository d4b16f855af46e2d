// A client of libMarnex.so that knows nothing of the programs: it loads the library given as its
// first argument, binds the exports by name and runs the calling order of one effect use with the
// "Inverter" LADSPA plug-in over stereo 16-bit blocks, checking that every delivered sample comes back
// negated (with -32768 saturating to 32767). Exit status 0 when every check passed.

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

// Callback type handed to SetCallback: a pointer to processed bytes and their count in bytes;
// Collect, the only function passed, always answers 0.
typedef int16_t (*DataCallback)(void*, int32_t);

// Each pointer is filled by Bind from the export of the same name, so none stays null once binding
// is done, since Bind exits on a missing name.
static int32_t (*pInitPlugins)(void);
static int32_t (*pGetNumPlugs)(void);
static const char16_t* (*pGetNextPlugInName)(uint16_t);
static int32_t (*pSetCallback)(DataCallback);
static int32_t (*pSetSampleParams)(uint16_t, uint32_t, uint16_t);
static int32_t (*pSetupFilter)(uint16_t, void*);
static int32_t (*pGetNumPages)(void);
static int32_t (*pConnect)(void);
static int32_t (*pStartGraph)(void);
static int32_t (*pGetNumOutChans)(void);
static void* (*pGetDevBuf)(void);
static int32_t (*pGetBufferSize)(void);
static int32_t (*pDeliver)(uint16_t);
static int32_t (*pStopGraph)(void);
static int32_t (*pDisconnect)(void);
static int32_t (*pGetOutRate)(void);
static int32_t (*pKillPage)(void);
static int32_t (*pKillFilter)(void);

// One block is 4096 bytes, which is 2048 int16 samples or 1024 stereo frames; 12 blocks make 24576
// samples, exactly what Received can hold.
enum { BlockBytes = 4096, Blocks = 12 };
static int16_t Received[BlockBytes / 2 * Blocks];
static int32_t ReceivedBytes;
static int Failures;

// A failed check is counted and reported but does not stop the run, so every later step still
// executes; main turns a non-zero Failures into exit status 1.
static void Check(int Condition, const char* What)
{
    if (!Condition) {
        fprintf(stderr, "FAILED: %s\n", What);
        ++Failures;
    }
}

// A chunk that would overflow Received is dropped whole rather than cut, and a count of zero or
// less is ignored; either case shows up later as a mismatch in ReceivedBytes.
static int16_t Collect(void* Data, int32_t Count)
{
    if (Count > 0 && ReceivedBytes + Count <= (int32_t)sizeof Received) {
        memcpy((char*)Received + ReceivedBytes, Data, (size_t)Count);
        ReceivedBytes += Count;
    }
    return 0;
}

// A missing export exits with status 2, which keeps setup problems apart from status 1 for failed
// checks.
static void* Bind(void* Library, const char* Name)
{
    void* Entry = dlsym(Library, Name);
    if (!Entry) {
        fprintf(stderr, "missing export %s\n", Name);
        exit(2);
    }
    return Entry;
}

// Widening through unsigned char keeps bytes above 0x7F from sign-extending; the final test also
// rejects a wide name that is longer than the ASCII one, and a shorter one fails at its
// terminator.
static int SameName(const char16_t* Wide, const char* Ascii)
{
    size_t I = 0;
    for (; Ascii[I]; ++I) {
        if (Wide[I] != (char16_t)(unsigned char)Ascii[I])
            return 0;
    }
    return Wide[I] == 0;
}

// Sample I of the test signal: a ramp over the whole 16-bit range, with both extremes present.
static int16_t SignalAt(int I)
{
    if (I == 0)
        return -32768;
    if (I == 1)
        return 32767;
    // For I = 2 this gives 194 - 32768 = -32574; the remainder lies in 0..65535, so the result
    // always fits int16, and the largest product, 24575 * 97, fits int.
    return (int16_t)((I * 97) % 65536 - 32768);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s libMarnex.so\n", argv[0]);
        return 2;
    }
    // RTLD_NOW resolves all symbols at load time, so an unresolved dependency fails here instead
    // of at the first call.
    void* Library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!Library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    *(void**)&pInitPlugins = Bind(Library, "InitPlugins");
    *(void**)&pGetNumPlugs = Bind(Library, "GetNumPlugs");
    *(void**)&pGetNextPlugInName = Bind(Library, "GetNextPlugInName");
    *(void**)&pSetCallback = Bind(Library, "SetCallback");
    *(void**)&pSetSampleParams = Bind(Library, "SetSampleParams");
    *(void**)&pSetupFilter = Bind(Library, "SetupFilter");
    *(void**)&pGetNumPages = Bind(Library, "GetNumPages");
    *(void**)&pConnect = Bind(Library, "Connect");
    *(void**)&pStartGraph = Bind(Library, "StartGraph");
    *(void**)&pGetNumOutChans = Bind(Library, "GetNumOutChans");
    *(void**)&pGetDevBuf = Bind(Library, "GetDevBuf");
    *(void**)&pGetBufferSize = Bind(Library, "GetBufferSize");
    *(void**)&pDeliver = Bind(Library, "Deliver");
    *(void**)&pStopGraph = Bind(Library, "StopGraph");
    *(void**)&pDisconnect = Bind(Library, "Disconnect");
    *(void**)&pGetOutRate = Bind(Library, "GetOutRate");
    *(void**)&pKillPage = Bind(Library, "KillPage");
    *(void**)&pKillFilter = Bind(Library, "KillFilter");

    Check(pGetNumPlugs() == 0, "no plug-ins before InitPlugins");
    Check(pInitPlugins() == 0, "InitPlugins answers 0");
    int Inverter = -1;
    // If several entries carry the name, the last index wins.
    for (int I = 0; I < pGetNumPlugs(); ++I) {
        if (SameName(pGetNextPlugInName((uint16_t)I), "Inverter"))
            Inverter = I;
    }
    Check(Inverter >= 0, "Inverter is listed");
    if (Inverter < 0)
        return 1;

    // The callback and the sample format (16 bits, 44100 Hz, 2 channels) are set before
    // SetupFilter, which is the calling order under test.
    pSetCallback(Collect);
    pSetSampleParams(16, 44100, 2);
    Check(pSetupFilter((uint16_t)Inverter, NULL) == 0, "SetupFilter answers 0");
    Check(pGetNumPages() == 0, "an effect without controls has no pages");
    Check(pConnect() >= 0, "Connect succeeds");
    Check(pGetNumOutChans() == 2, "stereo comes out");
    Check(pStartGraph() >= 0, "StartGraph succeeds");
    int Sent = 0;
    for (int Block = 0; Block < Blocks; ++Block) {
        // The buffer is asked for again on every block rather than kept from the first one.
        int16_t* Buffer = (int16_t*)pGetDevBuf();
        Check(Buffer != NULL, "a delivery buffer");
        if (!Buffer)
            break;
        // Only 4096 of the 8192 bytes are filled before each Deliver.
        Check(pGetBufferSize() == 8192, "delivery buffers hold 8192 bytes");
        for (int I = 0; I < BlockBytes / 2; ++I)
            Buffer[I] = SignalAt(Sent + I);
        Check(pDeliver(BlockBytes) == 0, "Deliver answers 0");
        Sent += BlockBytes / 2;
    }
    Check(pStopGraph() >= 0, "StopGraph succeeds");
    Check(pDisconnect() >= 0, "Disconnect succeeds");
    // 12 blocks of 2048 samples give 49152 bytes.
    Check(ReceivedBytes == Sent * 2, "every delivered byte came back");
    for (int I = 0; I < ReceivedBytes / 2; ++I) {
        // Negating -32768 has no int16 result, so the expected value saturates to 32767; the
        // comparison is done in int, so no wrap can hide a mismatch.
        const int Expected = SignalAt(I) == -32768 ? 32767 : -SignalAt(I);
        if (Received[I] != Expected) {
            fprintf(stderr, "sample %d: %d, expected %d\n", I, Received[I], Expected);
            ++Failures;
            // Stops at the first wrong sample so one shifted stream does not flood stderr.
            break;
        }
    }
    // Asked for after Disconnect, the rate must still be the 44100 given to SetSampleParams.
    Check(pGetOutRate() == 44100, "the rate comes back");
    Check(pKillPage() == 0, "KillPage without a page answers 0");
    Check(pKillFilter() == 0, "KillFilter answers 0");
    dlclose(Library);
    if (Failures == 0)
        printf("calling order passed: %d samples inverted\n", ReceivedBytes / 2);
    return Failures == 0 ? 0 : 1;
}
