/*
 * Holds the installed host, which stays null until the main window installs one.
 */
#include "sampler/ui/SamplerHost.h"

TSamplerHost* SamplerHost = nullptr;
