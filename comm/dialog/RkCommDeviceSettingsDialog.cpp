/*
 * Adapts a TRkCustomCommDevice to the settings-dialog interface and registers the dialog as the
 * device's settings dialog. Each getter forwards to the matching device property. Each setter
 * forwards too, casting the ordinal int to the device's enumeration type and clamping the two
 * buffer sizes to int range. InstallRkCommDeviceSettingsDialog gives the device a lambda that
 * builds the form over a new target for that device and runs it modally.
 */
#include "RkCommDeviceSettingsDialog.h"

#include <QWidget>
#include <climits>

#include "RkCommDeviceSettingsForm.h"
#include "comm/RkCommDevice.h"

namespace KestrinComm32 {

namespace {
// The dialog only produces sizes that fit an int; anything beyond is clamped,
// not wrapped.
int toInt(long value) {
    // Where long is wider than int, 3000000000 becomes INT_MAX (2147483647) and -3000000000
    // becomes INT_MIN. In-range values pass unchanged.
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}
}  // namespace

bool TRkCommDeviceSettingsTarget::Active() const {
    return FDevice.Active();
}
int TRkCommDeviceSettingsTarget::PortNo() const {
    return FDevice.PortNo();
}
int TRkCommDeviceSettingsTarget::Baud() const {
    return FDevice.Baud();
}
int TRkCommDeviceSettingsTarget::Parity() const {
    return FDevice.Parity();
}
int TRkCommDeviceSettingsTarget::ByteSize() const {
    return FDevice.ByteSize();
}
int TRkCommDeviceSettingsTarget::StopBits() const {
    return FDevice.StopBits();
}
int TRkCommDeviceSettingsTarget::FlowControl() const {
    return FDevice.FlowControl();
}
int TRkCommDeviceSettingsTarget::AutoAnswer() const {
    return FDevice.AutoAnswer();
}
long TRkCommDeviceSettingsTarget::InBufSize() const {
    return FDevice.InBufSize();
}
long TRkCommDeviceSettingsTarget::OutBufSize() const {
    return FDevice.OutBufSize();
}

void TRkCommDeviceSettingsTarget::SetActive(bool value) {
    FDevice.setActive(value);
}
void TRkCommDeviceSettingsTarget::SetPortNo(int value) {
    FDevice.setPortNo(value);
}
void TRkCommDeviceSettingsTarget::SetBaud(int value) {
    // The form sends the row of its baud list as the TBaudRate ordinal. The cast does no range
    // check, so the device setter receives whatever ordinal arrives.
    FDevice.setBaud(static_cast<TBaudRate>(value));
}
void TRkCommDeviceSettingsTarget::SetParity(int value) {
    FDevice.setParity(static_cast<TParity>(value));
}
void TRkCommDeviceSettingsTarget::SetByteSize(int value) {
    FDevice.setByteSize(value);
}
void TRkCommDeviceSettingsTarget::SetStopBits(int value) {
    FDevice.setStopBits(static_cast<TStopBits>(value));
}
void TRkCommDeviceSettingsTarget::SetFlowControl(int value) {
    FDevice.setFlowControl(static_cast<TFlowControl>(value));
}
void TRkCommDeviceSettingsTarget::SetAutoAnswer(int value) {
    FDevice.setAutoAnswer(value);
}
void TRkCommDeviceSettingsTarget::SetInBufSize(long value) {
    // Clamped rather than narrowed, so an oversized request cannot wrap to a negative or small
    // size.
    FDevice.setInBufSize(toInt(value));
}
void TRkCommDeviceSettingsTarget::SetOutBufSize(long value) {
    FDevice.setOutBufSize(toInt(value));
}

// The form's constructor for a component lives here, beside the target it
// needs.
TForm_RkCommDevice_Settings::TForm_RkCommDevice_Settings(QWidget* owner, bool openAfter,
                                                         TRkCustomCommDevice& device)
    : TForm_RkCommDevice_Settings(owner, openAfter,
                                  std::make_unique<TRkCommDeviceSettingsTarget>(device), nullptr) {}

void InstallRkCommDeviceSettingsDialog() {
    // The owner arrives as void* and is cast back to QWidget*, so callers must pass a QWidget* or
    // null. The result is true only when the dialog closed through a successful OK.
    TRkCustomCommDevice::SetSettingsDialogProvider(
        [](TRkCustomCommDevice& device, void* owner, bool openAfter) {
            TForm_RkCommDevice_Settings form(static_cast<QWidget*>(owner), openAfter, device);
            return form.exec() == QDialog::Accepted;
        });
}

}  // namespace KestrinComm32
