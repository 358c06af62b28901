/*
 * Qt-facing wrappers that pass the device's error text to the operations core as std::string and
 * return its open-failure message as a QString through coreText.
 */
#include "app/open_failure.h"

#include "app/core_text.h"
#include "ops/open_failure.h"

namespace dunel::app {

namespace kp = KestrinComm32::platform;

QString openFailureText(const QString& errorText, const kp::PortAccess& access) {
    return coreText(ops::openFailureText(errorText.toStdString(), access));
}

QString openFailureText(const QString& errorText, int portNo) {
    return coreText(ops::openFailureText(errorText.toStdString(), portNo));
}

}  // namespace dunel::app
