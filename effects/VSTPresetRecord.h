#pragma once
// VSTPresetRecord: a stored VST preset, one binary value per preset under HKEY_CURRENT_USER
// "Software\Quorvel Software\Ostrel\VSTPresets\" + the plug-in library's file name; the value's name is
// the preset's name. Byte 0 holds the low 8 bits of the parameter count, byte 1 + i the value of
// parameter i (0..255, the 0..256 reading limited to 255). Main thread.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The longest value a preset read accepts; longer ones are refused.
constexpr int VSTPresetMaxBytes = 255;
// The most parameters a record holds so that it can be read back: the count byte and one byte each.
constexpr int VSTPresetMaxParams = VSTPresetMaxBytes - 1;

// The registry key of the presets of the plug-in library at PlugInPath (its file name with extension).
QString VSTPresetKey(const QString& PlugInPath);

// The record of ParamCount parameters, each read through Value (0..256); none when ParamCount is
// above VSTPresetMaxParams, since such a record could never be read back.
std::optional<QByteArray> BuildVSTPresetRecord(int ParamCount, const std::function<int(int Index)>& Value);

// The parameter values of Record for an effect of ParamCount parameters; none when the record does not
// fit it: longer than VSTPresetMaxBytes, a count byte that is not ParamCount, or a length other than
// count + 1.
std::optional<std::vector<quint8>> ParseVSTPresetRecord(const QByteArray& Record, int ParamCount);
