#include "app/open_failure.h"

#include <QStringList>

#include "comm/platform/port_map.h"

namespace dunel::app {

namespace kp = KestrinComm32::platform;

QString openFailureText(const QString& errorText, const kp::PortAccess& access) {
    QString text =
        QString("打开串口时发生错误： ") + errorText + "\r\n可能该串口不存在或正在使用中!";
    const QString device = QString::fromStdString(access.device);
    const QString user = QString::fromStdString(access.user);
    const QString group = QString::fromStdString(access.group);
    switch (access.kind) {
        case kp::PortAccess::Kind::NoPermission:
            text += QString("\r\n当前用户 %1 没有读写设备 %2 的权限。").arg(user, device);
            // Joining the owning group helps only when the group may read and write the
            // device, and never for root's own group. When the group may not, joining it (or
            // the usual serial group) changes nothing: only the device's permissions can.
            if (!group.isEmpty() && group != "root" && access.groupMayUse) {
                text += QString(
                            "该设备属于用户组 %1：请把用户 %2 加入该组（sudo usermod -aG %1 "
                            "%2），然后注销并重新登录。")
                            .arg(group, user);
            } else if (!group.isEmpty() && group != "root") {
                text += QString(
                            "该设备属于用户组 %1，但该组也没有读写权限：请让管理员为该设备开放"
                            "读写权限。")
                            .arg(group);
            } else {
                text += QString(
                    "请让管理员为该设备开放读写权限（Debian 上串口设备通常属于用户组 "
                    "dialout：加入该组后注销并重新登录）。");
            }
            break;
        case kp::PortAccess::Kind::Busy: {
            text += QString("\r\n设备 %1 正被其他程序占用").arg(device);
            QStringList holders;
            for (const auto& h : access.holders) holders << QString::fromStdString(h);
            if (!holders.isEmpty()) text += "：" + holders.join("，");
            text += "。请先关闭该程序，再打开串口。";
            break;
        }
        case kp::PortAccess::Kind::Usable:
        case kp::PortAccess::Kind::Missing:
        case kp::PortAccess::Kind::Other:
            break;
    }
    return text;
}

QString openFailureText(const QString& errorText, int portNo) {
    kp::PortAccess access;
    access.kind = kp::PortAccess::Kind::Missing;
    if (const auto device = kp::PortMap{}.devicePath(portNo)) access = kp::probePortAccess(*device);
    return openFailureText(errorText, access);
}

}  // namespace dunel::app
