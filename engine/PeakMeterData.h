#pragma once
// TMeterData: the level meters of the sound input. Where the system asked the audio mixers for their
// peak-meter controls, the meter here is the peak meter the wave layer computes from the data an open
// input records (plat::InputPeakMeter): one control, present when the machine has a wave input.
//
// Main thread only. The component owns its controls; a control is valid until the component is
// deactivated or destroyed.

#include <QObject>
#include <QtGlobal>

#include <memory>
#include <vector>

class TMeterControl {
public:
    // The upper bound of a reading.
    qint32 GetMaximum() const;
    // The peak of each channel since the previous read, 0 to GetMaximum(); mono gives both the same.
    // Reads 0 while no input is open.
    void ReadLevel(qint32& Left, qint32& Right);
};

class TMeterData : public QObject {
public:
    // Inactive, no controls.
    explicit TMeterData(QObject* Owner = nullptr);
    ~TMeterData() override;
    TMeterData(const TMeterData&) = delete;
    TMeterData& operator=(const TMeterData&) = delete;

    bool Active() const { return FActive; }
    // True looks for the meters, false frees them; setting the value in force does nothing.
    void SetActive(bool Value);

    int GetCount() const { return int(FControls.size()); }
    // The control at Index; null when there is none.
    TMeterControl* GetControl(int Index) const;

private:
    void ScanControls();
    void ClearControls();

    bool FActive = false;
    std::vector<std::unique_ptr<TMeterControl>> FControls;
};
