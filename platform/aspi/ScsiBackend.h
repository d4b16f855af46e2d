#pragma once
// Inner interface between the command layer's worker and a bus: a back end runs one checked command
// at a time, on the worker thread; the adapter calls may come from any thread.

#include <QString>
#include <QtGlobal>

#include <array>
#include <chrono>
#include <memory>
#include <span>
#include <string>

namespace plat::aspi {

enum class TDirection { None, In, Out };

struct TScsiCommand {
    int Adapter = 0;
    int Target = 0;
    int Lun = 0;
    std::array<quint8, 16> Cdb{};
    int CdbLength = 6;
    TDirection Direction = TDirection::None;
    std::span<const quint8> DataOut;  // Direction Out
    std::span<quint8> DataIn;         // Direction In: exactly the bytes asked for
    int SenseLength = 14;
    std::chrono::milliseconds Timeout{30000};
};

struct TScsiOutcome {
    quint8 Status = 0;         // an AspiStatus value
    quint8 AdapterStatus = 0;
    quint8 TargetStatus = 0;
    std::array<quint8, 16> Sense{};
    quint32 Transferred = 0;
};

class TScsiBackend {
public:
    virtual ~TScsiBackend() = default;
    virtual int AdapterCount() = 0;
    // Blank-free name of the adapter; Adapter < AdapterCount().
    virtual QString AdapterIdentifier(int Adapter) = 0;
    // A text that changes when another device takes the place (Adapter, Target, Lun); empty when
    // nothing is there.
    virtual std::string TargetIdentity(int Adapter, int Target, int Lun) = 0;
    virtual TScsiOutcome Execute(const TScsiCommand& Command) = 0;
};

}  // namespace plat::aspi

namespace plat::aspi {

// The simulated bus of SimulatedScsiBus.h.
std::unique_ptr<TScsiBackend> MakeSimulatedBackend();

}  // namespace plat::aspi
