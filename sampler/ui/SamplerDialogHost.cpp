/*
 * Holds the installed dialog host, which stays null until one is installed.
 */
#include "sampler/ui/SamplerDialogHost.h"

TSamplerDialogHost* SamplerDialogHost = nullptr;
