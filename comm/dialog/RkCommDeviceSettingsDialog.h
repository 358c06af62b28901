// Binds the port settings dialog to the communication device component: the
// settings target over a TRkCustomCommDevice, and the provider behind
// TRkCustomCommDevice::SettingsDialog.
#pragma once

#include "CommSettingsTarget.h"

namespace KestrinComm32 {

class TRkCustomCommDevice;

// The ten settings of a component, read and written through its properties.
class TRkCommDeviceSettingsTarget : public TCommSettingsTarget {
public:
    explicit TRkCommDeviceSettingsTarget(TRkCustomCommDevice& device) : FDevice(device) {}

    bool Active() const override;
    int PortNo() const override;
    int Baud() const override;
    int Parity() const override;
    int ByteSize() const override;
    int StopBits() const override;
    int FlowControl() const override;
    int AutoAnswer() const override;
    long InBufSize() const override;
    long OutBufSize() const override;

    void SetActive(bool value) override;
    void SetPortNo(int value) override;
    void SetBaud(int value) override;
    void SetParity(int value) override;
    void SetByteSize(int value) override;
    void SetStopBits(int value) override;
    void SetFlowControl(int value) override;
    void SetAutoAnswer(int value) override;
    void SetInBufSize(long value) override;
    void SetOutBufSize(long value) override;

private:
    TRkCustomCommDevice& FDevice;
};

// Installs the dialog as the components' settings dialog: afterwards
// device.SettingsDialog(owner, openAfter) shows it modally, owner being a
// QWidget* or null. Call once on the UI thread after the QApplication exists.
void InstallRkCommDeviceSettingsDialog();

}  // namespace KestrinComm32
