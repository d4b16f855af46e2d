#pragma once
// The "Name Profile:" prompt as the profile manager uses it (platform/ui/NamePrompt.h), and the write of
// a profile under the name it asked for. Main thread.

#include "platform/ui/NamePrompt.h"
#include "sampler/SamplerProfile.h"

#include <QString>
#include <QStringList>

// Writes Profile's 16 bytes as the value Name under Key (HKEY_LOCAL_MACHINE, opened without being
// created). Returns Name's index in Names when the value existed (0 when Names lacks it), else the
// count of Names; 0 and nothing written when the key cannot be opened.
int WriP(const QString& Key, const QString& Name, const TSamplerProfile& Profile, const QStringList& Names);
