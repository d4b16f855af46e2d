// LADSPA test plug-ins that declare or do what a host must survive, written from the LADSPA interface.
// Each passes its audio input to its output unchanged.
//   0  "Peer<TAB>Tabbed<0x01>Name"   a name with control characters
//   1  "Peer Sixty Controls"         60 control inputs, each 0..1 starting at 0
//   2  "Peer Hanging Start"          instantiate hangs
//   3  "Peer Hanging Run"            run hangs; one control input (0..1), so the effect has a page
//   4  "Peer Hanging Cleanup"        cleanup hangs; one control input, as above
//   5  "Peer Hanging Stop"           deactivate hangs (the host stops the effect's stream)
// A call that hangs does not return while the hang is armed: peer_arm_hang() arms it (it is armed
// when the library is loaded), peer_release_hang() lets every hanging call return and keeps later
// ones from hanging until the next peer_arm_hang(); peer_hang_entered() tells how many calls have
// entered a hang so far.

#include <ladspa.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))
#define CONTROLS 60

typedef struct {
    LADSPA_Data* In;
    LADSPA_Data* Out;
} Copy;

static atomic_int HangEntered;
// A hang waits until the generation it began in is released; arming starts a new generation.
static atomic_int HangGeneration = 1;
static atomic_int ReleasedGeneration;

EXPORT int peer_hang_entered(void)
{
    return atomic_load(&HangEntered);
}

EXPORT void peer_release_hang(void)
{
    atomic_store(&ReleasedGeneration, atomic_load(&HangGeneration));
}

EXPORT void peer_arm_hang(void)
{
    atomic_fetch_add(&HangGeneration, 1);
}

static void Hang(void)
{
    const int Generation = atomic_load(&HangGeneration);
    atomic_fetch_add(&HangEntered, 1);
    const struct timespec Pause = {0, 10 * 1000 * 1000};
    while (atomic_load(&ReleasedGeneration) < Generation)
        nanosleep(&Pause, NULL);
}

static LADSPA_Handle Instantiate(const LADSPA_Descriptor* Descriptor, unsigned long Rate)
{
    (void)Descriptor;
    (void)Rate;
    return calloc(1, sizeof(Copy));
}

static LADSPA_Handle InstantiateHanging(const LADSPA_Descriptor* Descriptor, unsigned long Rate)
{
    Hang();
    return Instantiate(Descriptor, Rate);
}

static void ConnectPort(LADSPA_Handle Handle, unsigned long Port, LADSPA_Data* Location)
{
    Copy* C = (Copy*)Handle;
    if (Port == 0)
        C->In = Location;
    else if (Port == 1)
        C->Out = Location;
}

static void Run(LADSPA_Handle Handle, unsigned long Count)
{
    Copy* C = (Copy*)Handle;
    for (unsigned long I = 0; I < Count; ++I)
        C->Out[I] = C->In[I];
}

static void RunHanging(LADSPA_Handle Handle, unsigned long Count)
{
    Hang();
    Run(Handle, Count);
}

static void Cleanup(LADSPA_Handle Handle)
{
    free(Handle);
}

static void DeactivateHanging(LADSPA_Handle Handle)
{
    (void)Handle;
    Hang();
}

static void CleanupHanging(LADSPA_Handle Handle)
{
    Hang();
    Cleanup(Handle);
}

static const LADSPA_PortDescriptor AudioPorts[2] = {LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
static const char* const AudioNames[2] = {"Input", "Output"};
static const LADSPA_PortRangeHint AudioHints[2] = {{0, 0, 0}, {0, 0, 0}};

// Audio in and out and one control input, which the effect ignores.
static const LADSPA_PortDescriptor OneControlPorts[3]
    = {LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL};
static const char* const OneControlNames[3] = {"Input", "Output", "Level"};
static const LADSPA_PortRangeHint OneControlHints[3]
    = {{0, 0, 0}, {0, 0, 0}, {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_0, 0, 1}};

static LADSPA_PortDescriptor ManyPorts[2 + CONTROLS];
static const char* ManyNames[2 + CONTROLS];
static LADSPA_PortRangeHint ManyHints[2 + CONTROLS];
static char ControlNames[CONTROLS][16];

#define DESCRIPTOR(Id, Label, Name, Count, Ports, Names, PortHints, InstantiateFunction, RunFunction, CleanupFunction) \
    {Id, Label, 0, Name, "Peer", "None", Count, Ports, Names, PortHints, NULL, InstantiateFunction, ConnectPort, NULL,   \
     RunFunction, NULL, NULL, NULL, CleanupFunction}

static LADSPA_Descriptor Descriptors[] = {
    DESCRIPTOR(9911, "peer_tabbed", "Peer\tTabbed\001Name", 2, AudioPorts, AudioNames, AudioHints, Instantiate, Run, Cleanup),
    DESCRIPTOR(9912, "peer_sixty", "Peer Sixty Controls", 2 + CONTROLS, NULL, NULL, NULL, Instantiate, Run, Cleanup),
    DESCRIPTOR(9913, "peer_hanging", "Peer Hanging Start", 2, AudioPorts, AudioNames, AudioHints, InstantiateHanging, Run,
               Cleanup),
    DESCRIPTOR(9914, "peer_hanging_run", "Peer Hanging Run", 3, OneControlPorts, OneControlNames, OneControlHints,
               Instantiate, RunHanging, Cleanup),
    DESCRIPTOR(9915, "peer_hanging_cleanup", "Peer Hanging Cleanup", 3, OneControlPorts, OneControlNames, OneControlHints,
               Instantiate, Run, CleanupHanging),
    {9916, "peer_hanging_stop", 0, "Peer Hanging Stop", "Peer", "None", 2, AudioPorts, AudioNames, AudioHints, NULL,
     Instantiate, ConnectPort, NULL, Run, NULL, NULL, DeactivateHanging, Cleanup},
};

__attribute__((constructor)) static void MakeControls(void)
{
    for (int P = 0; P < 2; ++P) {
        ManyPorts[P] = AudioPorts[P];
        ManyNames[P] = AudioNames[P];
        ManyHints[P] = AudioHints[P];
    }
    for (int I = 0; I < CONTROLS; ++I) {
        char* Name = ControlNames[I];
        Name[0] = 'C';
        Name[1] = (char)('0' + I / 10);
        Name[2] = (char)('0' + I % 10);
        Name[3] = 0;
        ManyPorts[2 + I] = LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL;
        ManyNames[2 + I] = Name;
        ManyHints[2 + I].HintDescriptor = LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_0;
        ManyHints[2 + I].LowerBound = 0;
        ManyHints[2 + I].UpperBound = 1;
    }
    Descriptors[1].PortDescriptors = ManyPorts;
    Descriptors[1].PortNames = ManyNames;
    Descriptors[1].PortRangeHints = ManyHints;
}

EXPORT const LADSPA_Descriptor* ladspa_descriptor(unsigned long Index)
{
    return Index < sizeof Descriptors / sizeof Descriptors[0] ? &Descriptors[Index] : NULL;
}
