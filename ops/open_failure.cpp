#include "ops/open_failure.h"

#include "comm/platform/port_map.h"
#include "ops/text.h"

namespace dunel::ops {

namespace kp = KestrinComm32::platform;

namespace {

std::string permissionAdvice(const kp::PortAccess& access) {
    std::string text = formatText(trText("ops", "\r\n当前用户 %1 没有读写设备 %2 的权限。"),
                                  {access.user, access.device});
    const std::string& group = access.group;
    // Joining the owning group helps only when the group may read and write the device, and
    // never for root's own group. When the group may not, joining it (or the usual serial
    // group) changes nothing: only the device's permissions can.
    if (!group.empty() && group != "root" && access.groupMayUse) {
        text += formatText(trText("ops",
                                  "该设备属于用户组 %1：请把用户 %2 加入该组（sudo usermod -aG %1 "
                                  "%2），然后注销并重新登录。"),
                           {group, access.user});
    } else if (!group.empty() && group != "root") {
        text += formatText(
            trText("ops",
                   "该设备属于用户组 %1，但该组也没有读写权限：请让管理员为该设备开放读写权限。"),
            {group});
    } else {
        text += trText("ops",
                       "请让管理员为该设备开放读写权限（Debian 上串口设备通常属于用户组 "
                       "dialout：加入该组后注销并重新登录）。");
    }
    return text;
}

std::string busyAdvice(const kp::PortAccess& access) {
    if (access.holders.empty())
        return formatText(
            trText("ops", "\r\n设备 %1 正被其他程序占用。请先关闭该程序，再打开串口。"),
            {access.device});
    // The programs that hold the device, in the list's own separator.
    std::string holders;
    for (std::size_t i = 0; i < access.holders.size(); ++i) {
        if (i > 0) holders += trText("ops", "，");
        holders += access.holders[i];
    }
    return formatText(
        trText("ops", "\r\n设备 %1 正被其他程序占用：%2。请先关闭该程序，再打开串口。"),
        {access.device, holders});
}

}  // namespace

std::string openFailureText(const std::string& errorText, const kp::PortAccess& access) {
    std::string text = formatText(
        trText("ops", "打开串口时发生错误： %1\r\n可能该串口不存在或正在使用中!"), {errorText});
    switch (access.kind) {
        case kp::PortAccess::Kind::NoPermission:
            return text + permissionAdvice(access);
        case kp::PortAccess::Kind::Busy:
            return text + busyAdvice(access);
        case kp::PortAccess::Kind::Usable:
        case kp::PortAccess::Kind::Missing:
        case kp::PortAccess::Kind::Other:
            break;
    }
    return text;
}

std::string openFailureText(const std::string& errorText, int portNo) {
    kp::PortAccess access;
    access.kind = kp::PortAccess::Kind::Missing;
    if (const auto device = kp::PortMap{}.devicePath(portNo)) access = kp::probePortAccess(*device);
    return openFailureText(errorText, access);
}

std::string openFailureTextForDevice(const std::string& errorText, const std::string& device) {
    return openFailureText(errorText, kp::probePortAccess(device));
}

}  // namespace dunel::ops
