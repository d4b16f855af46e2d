// LADSPA test plug-ins, written from the LADSPA interface: one well-formed descriptor and several
// malformed ones, for the host's checks of what a plug-in library declares.
//   0  "Peer Half Gain"        1 audio in, 1 audio out, multiplies by 0.5; control inputs of each
//                              kind of hint (toggled, integer, logarithmic) and a control output
//   1  "Peer No Port Array"    claims 2 ports but has no port descriptor array
//   2  "Peer Two Way Port"     a port that is both input and output
//   3  (null name)
//   4  "Peer No Run"           no run function

#include <ladspa.h>
#include <stdlib.h>

typedef struct {
    LADSPA_Data* In;
    LADSPA_Data* Out;
} HalfGain;

static LADSPA_Handle Instantiate(const LADSPA_Descriptor* Descriptor, unsigned long Rate)
{
    (void)Descriptor;
    (void)Rate;
    return calloc(1, sizeof(HalfGain));
}

static void ConnectPort(LADSPA_Handle Handle, unsigned long Port, LADSPA_Data* Location)
{
    HalfGain* Gain = (HalfGain*)Handle;
    if (Port == 0)
        Gain->In = Location;
    else if (Port == 1)
        Gain->Out = Location;
}

static void Run(LADSPA_Handle Handle, unsigned long Count)
{
    HalfGain* Gain = (HalfGain*)Handle;
    for (unsigned long I = 0; I < Count; ++I)
        Gain->Out[I] = Gain->In[I] * 0.5f;
}

static void Cleanup(LADSPA_Handle Handle)
{
    free(Handle);
}

static const LADSPA_PortDescriptor GoodPorts[6] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL,
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL,  LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL};
static const char* const GoodNames[6] = {"Input", "Output", "Toggle", "Steps", "Level", "Meter"};
static const LADSPA_PortRangeHint GoodHints[6] = {
    {0, 0, 0},
    {0, 0, 0},
    {LADSPA_HINT_TOGGLED | LADSPA_HINT_DEFAULT_0, 0, 0},
    {LADSPA_HINT_INTEGER | LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_MIDDLE, 0, 8},
    {LADSPA_HINT_LOGARITHMIC | LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_1, 0.01f, 100},
    {0, 0, 0}};
static const LADSPA_PortDescriptor TwoWayPorts[2] = {LADSPA_PORT_INPUT | LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
                                                     LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
static const char* const PortNames[2] = {"Input", "Output"};
static const LADSPA_PortRangeHint Hints[2] = {{0, 0, 0}, {0, 0, 0}};

#define DESCRIPTOR(Id, Label, Name, Count, Ports, Names, PortHints, RunFunction)                               \
    {Id, Label, 0, Name, "Peer", "None", Count, Ports, Names, PortHints, NULL, Instantiate, ConnectPort, NULL, \
     RunFunction, NULL, NULL, NULL, Cleanup}

static const LADSPA_Descriptor Descriptors[] = {
    DESCRIPTOR(9901, "peer_half", "Peer Half Gain", 6, GoodPorts, GoodNames, GoodHints, Run),
    DESCRIPTOR(9902, "peer_noports", "Peer No Port Array", 2, NULL, PortNames, Hints, Run),
    DESCRIPTOR(9903, "peer_twoway", "Peer Two Way Port", 2, TwoWayPorts, PortNames, Hints, Run),
    DESCRIPTOR(9904, "peer_noname", NULL, 2, GoodPorts, PortNames, Hints, Run),
    DESCRIPTOR(9905, "peer_norun", "Peer No Run", 2, GoodPorts, PortNames, Hints, NULL),
};

__attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long Index)
{
    return Index < sizeof Descriptors / sizeof Descriptors[0] ? &Descriptors[Index] : NULL;
}
