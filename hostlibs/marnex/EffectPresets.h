#pragma once
// Presets of the current effect: the effect's own (IInternalPresets) and those the library stores for
// the user under HKEY_CURRENT_USER "Software\DirectShow\Presets\" + class id text, one value per
// preset: the effect's saved state itself (REG_BINARY) when it is below 255 bytes, else the full name
// of a ".DXP" file in the preset folder that holds it (REG_SZ). Exports: GetNumInternalPresets,
// GetInternalPresetName, SetInternalPreset, SetPath, GetCLSID, SavePersistData, LoadPersistData,
// Repaint. Main thread.

#include "hostlibs/marnex/ModuleState.h"

#include <QString>

// Step of SetupFilter: reads the names of the effect's own presets.
void ReadInternalPresets(TModuleState& State);
// Step of KillFilter.
void ForgetInternalPresets(TModuleState& State);

// The file of a large preset: preset folder + "CV" + class id text + "-" + the preset name with "%",
// "/", "\" and control characters written as "%" and two hexadecimal digits + ".DXP". The class id
// keeps the presets of different effects apart; the escaping keeps the name inside the folder.
QString PresetFileName(const QString& Folder, const QString& ClassIdText, const QString& PresetName);
