#pragma once
// Binding of the SCSI command layer and its two entries, in the manner of loading ASPI for Win32.
//
// BindAspiLayer chooses the back end from $QUORVEL_SCSI:
//   "sim"   the simulated bus (SimulatedScsiBus.h), whose adapters and targets tests set up;
//   "sg"    Linux SCSI generic: adapters are the distinct host/channel pairs found under
//           /sys/class/scsi_generic/*/device, numbered in sorted order; target t of an adapter is the
//           /dev/sg node with that target id and LUN 0; every command is one SG_IO with a time-out;
//   "none"  no layer;
//   unset   "sg" when /sys/class/scsi_generic exists, else no layer.
// Without a back end the binding is not Bound() and both entries are empty.
//
// Bindings are counted as LoadLibrary counts them: the layer (with its worker thread) exists from the
// first BindAspiLayer to the matching last UnbindAspiLayer. Unbinding waits for the command that runs
// (at most the time-out), ends every command still queued with AspiStatusAborted (their PostProc calls
// run, on the worker) and stops the worker. Bind and unbind on one thread, never from a PostProc.
//
// The entries may be called from any thread, also from a PostProc.

#include "platform/aspi/AspiRequests.h"

#include <chrono>

namespace plat {

// Answers (status << 8) | number of host adapters; status AspiStatusCompleted.
using TGetAspi32SupportInfo = quint32 (*)();
// Sends a block (AspiRequests.h tells what happens to it). Returns the host-adapter inquiry's Status,
// or AspiStatusPending for an execute block (AspiStatusAborted when the layer is being unbound: the
// PostProc is still called).
using TSendAspi32Command = quint8 (*)(TAspiRequest* Block);

struct TAspiModule;

struct TAspiBinding {
    TAspiModule* Module = nullptr;
    TGetAspi32SupportInfo GetASPI32SupportInfo = nullptr;
    TSendAspi32Command SendASPI32Command = nullptr;
    bool Bound() const { return Module && GetASPI32SupportInfo && SendASPI32Command; }
};

TAspiBinding BindAspiLayer();
// Releases one binding and empties it (the last one only after the worker has stopped, so post
// procedures may send through it until then). Nothing happens for an empty binding.
void UnbindAspiLayer(TAspiBinding& Binding);

// Longest time one command may take before it ends with AdapterStatus AspiAdapterTimeout (30 s unless
// changed; tests shorten it). Read when a command starts.
void SetAspiCommandTimeout(std::chrono::milliseconds Timeout);
std::chrono::milliseconds AspiCommandTimeout();

}  // namespace plat
