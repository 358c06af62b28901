<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>link</name>
    <message>
        <source>%1年%2月%3日%4时%5分</source>
        <extracomment>%1 year; %2 month, %3 day, %4 hour, %5 minute plain; %6 %7 %8 %9 the same with two digits</extracomment>
        <translation>%1-%6-%7 %8:%9</translation>
    </message>
    <message>
        <source>模块类型：XW-200</source>
        <translation>Module: XW-200</translation>
    </message>
    <message>
        <source>模块类型：XW-300</source>
        <translation>Module: XW-300</translation>
    </message>
    <message>
        <source>模块类型：UHF</source>
        <translation>Module: UHF</translation>
    </message>
    <message>
        <source>模块类型: UHF-X</source>
        <translation>Module: UHF-X</translation>
    </message>
    <message>
        <source>模块类型：UHF-P</source>
        <translation>Module: UHF-P</translation>
    </message>
    <message>
        <source>模块类型：XW</source>
        <translation>Module: XW</translation>
    </message>
    <message>
        <source>仪器型号：Ardel</source>
        <translation>Model: Ardel</translation>
    </message>
    <message>
        <source>仪器型号：Brisa</source>
        <translation>Model: Brisa</translation>
    </message>
    <message>
        <source>仪器型号：Corro</source>
        <translation>Model: Corro</translation>
    </message>
    <message>
        <source>仪器型号：Dunel</source>
        <translation>Model: Dunel</translation>
    </message>
    <message>
        <source>仪器型号：DunelS</source>
        <translation>Model: DunelS</translation>
    </message>
    <message>
        <source>仪器型号：Evrin</source>
        <translation>Model: Evrin</translation>
    </message>
    <message>
        <source>GPRS模块：GR64</source>
        <translation>GPRS module: GR64</translation>
    </message>
    <message>
        <source>GPRS模块：Q64</source>
        <translation>GPRS module: Q64</translation>
    </message>
    <message>
        <source>GPRS模块：UC864</source>
        <translation>GPRS module: UC864</translation>
    </message>
    <message>
        <source>GPRS模块：GC864</source>
        <translation>GPRS module: GC864</translation>
    </message>
    <message>
        <source>GPRS模块：DTL800C</source>
        <translation>GPRS module: DTL800C</translation>
    </message>
    <message>
        <source>GPRS模块：?</source>
        <translation>GPRS module: ?</translation>
    </message>
    <message>
        <source>固件版本：？</source>
        <translation>Firmware: ?</translation>
    </message>
    <message>
        <source>硬件版本：？</source>
        <translation>Hardware: ?</translation>
    </message>
    <message>
        <source>仪器型号：</source>
        <translation>Model: </translation>
    </message>
    <message>
        <source>固件版本：</source>
        <translation>Firmware: </translation>
    </message>
    <message>
        <source>机号：</source>
        <translation>S/N: </translation>
    </message>
    <message>
        <source>模块类型：</source>
        <translation>Module: </translation>
    </message>
    <message>
        <source>硬件版本：</source>
        <translation>Hardware: </translation>
    </message>
    <message>
        <source>GPRS模块：</source>
        <translation>GPRS module: </translation>
    </message>
</context>
<context>
    <name>ops</name>
    <message>
        <source>已发GPRS查信号强度命令！<byte value="xd"/>
</source>
        <translation>GPRS signal test command sent!<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>已停止GPRS查信号强度！<byte value="xd"/>
</source>
        <translation>GPRS signal test stopped!<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在恢复仪器内部串口为默认，请稍候！</source>
        <translation>Restoring internal port to default, please wait!</translation>
    </message>
    <message>
        <source>已恢复仪器内部串口波特率为默认设置！</source>
        <translation>The receiver&apos;s internal port is back to its default baud rate!</translation>
    </message>
    <message>
        <source>接收机的目录超过65535个文件</source>
        <translation>The receiver&apos;s directory holds more than 65535 files</translation>
    </message>
    <message>
        <source>串口没有打开！</source>
        <translation>Port not open!</translation>
    </message>
    <message>
        <source>已经刷新目录！</source>
        <translation>List refreshed!</translation>
    </message>
    <message>
        <source>没有记录文件！</source>
        <translation>No recorded files!</translation>
    </message>
    <message>
        <source>没有选中要删除的文件！</source>
        <translation>No files selected for deletion!</translation>
    </message>
    <message>
        <source>不要选中没有文件名的记录行！</source>
        <translation>Do not select rows without a file name!</translation>
    </message>
    <message>
        <source>一次只能删除少于30个文件！</source>
        <translation>Fewer than 30 files can be deleted at a time!</translation>
    </message>
    <message>
        <source>是否删除以下静态文件？<byte value="xd"/>
</source>
        <translation>Delete the following static files?<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>删除完毕！</source>
        <translation>Deleted!</translation>
    </message>
    <message>
        <source>格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?</source>
        <translation>Formatting deletes all static data and cannot be undone. Format now?</translation>
    </message>
    <message>
        <source>正在格式化......请稍候!</source>
        <translation>Formatting...... please wait!</translation>
    </message>
    <message>
        <source>格式化完毕！</source>
        <translation>Format complete!</translation>
    </message>
    <message>
        <source>接收机尚未确认格式化！</source>
        <translation>The receiver has not confirmed the format!</translation>
    </message>
    <message>
        <source>接收机在40秒内没有确认格式化，格式化可能仍在进行。<byte value="xd"/>
请稍后点击“刷新目录”查看结果。</source>
        <translation>The receiver did not confirm the format within 40 seconds; it may still be formatting.<byte value="xd"/>
Click &quot;Refresh list&quot; later to see the result.</translation>
    </message>
    <message>
        <source>不能输入非数字字符！</source>
        <translation>Only digits may be entered!</translation>
    </message>
    <message>
        <source>升级前请关闭接收机电源！</source>
        <translation>Switch the receiver off before upgrading!</translation>
    </message>
    <message>
        <source>设备选择错误</source>
        <translation>Wrong device chosen</translation>
    </message>
    <message>
        <source>文件路径有误或者升级文件不是kxb文件！</source>
        <translation>Wrong file path, or the upgrade file is not a kxb file!</translation>
    </message>
    <message>
        <source>请注意!当前文件不是主机固件!</source>
        <translation>Note! This file is not host firmware!</translation>
    </message>
    <message>
        <source>请注意!当前文件不是模块固件!</source>
        <translation>Note! This file is not module firmware!</translation>
    </message>
    <message>
        <source>请选择升级主机还是模块!</source>
        <translation>Choose whether to upgrade the host or the module!</translation>
    </message>
    <message>
        <source>未能打开升级文件！</source>
        <translation>Cannot open the upgrade file!</translation>
    </message>
    <message>
        <source>固件文件为空！</source>
        <translation>The firmware file is empty!</translation>
    </message>
    <message>
        <source>固件文件过大，无法升级！</source>
        <translation>The firmware file is too large to upgrade!</translation>
    </message>
    <message>
        <source>请确认接收机电源已经关闭！</source>
        <translation>Make sure the receiver is switched off!</translation>
    </message>
    <message>
        <source>Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|*.088.kxb|所有文件(*.*)|*.*</source>
        <translation>Dunel firmware (*.098.kxb)|*.098.kxb|Ardel firmware (*.088.kxb)|*.088.kxb|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>请打开接收机电源！</source>
        <translation>Switch the receiver on!</translation>
    </message>
    <message>
        <source>升级中，不要关闭接收机和本软件，请稍候！</source>
        <translation>Upgrading: do not switch off the receiver or close this program!</translation>
    </message>
    <message>
        <source>升级过程中发生错误，请关闭接收机后重新升级！</source>
        <translation>Upgrade error: switch the receiver off and retry!</translation>
    </message>
    <message>
        <source>升级成功！重启接收机后新固件生效。</source>
        <translation>Upgrade successful! The new firmware takes effect after the receiver restarts.</translation>
    </message>
    <message>
        <source>升级成功，重启接收机后新固件生效。</source>
        <translation>Upgrade done; new firmware runs after a restart.</translation>
    </message>
    <message>
        <source>接收机硬件版本不匹配，无法升级！</source>
        <translation>The receiver&apos;s hardware version does not match: cannot upgrade!</translation>
    </message>
    <message>
        <source>下载地址错误！</source>
        <translation>Wrong download address!</translation>
    </message>
    <message>
        <source>发生错误1!<byte value="xd"/>
数据传输出错!</source>
        <translation>Error 1!<byte value="xd"/>
Data transfer error!</translation>
    </message>
    <message>
        <source>发生错误2!<byte value="xd"/>
写数据出错!</source>
        <translation>Error 2!<byte value="xd"/>
Error writing data!</translation>
    </message>
    <message>
        <source>发生其它错误!</source>
        <translation>Another error occurred!</translation>
    </message>
    <message>
        <source>升级文件的硬件类型没有对应的数据块格式，无法升级！</source>
        <translation>The upgrade file&apos;s hardware type has no matching block format: cannot upgrade!</translation>
    </message>
    <message>
        <source>读取升级文件出错，升级中止！</source>
        <translation>Error reading the upgrade file: upgrade aborted!</translation>
    </message>
    <message>
        <source>接收机没有应答，升级中止！</source>
        <translation>The receiver did not answer: upgrade aborted!</translation>
    </message>
    <message>
        <source>读取仪器信息超时！<byte value="xd"/>
请检查接收机是否连接正确！</source>
        <translation>Reading the instrument information timed out!<byte value="xd"/>
Check that the receiver is connected correctly!</translation>
    </message>
    <message>
        <source>读取产品信息超时！<byte value="xd"/>
请检查接收机是否连接正确！</source>
        <translation>Reading the product information timed out!<byte value="xd"/>
Check that the receiver is connected correctly!</translation>
    </message>
    <message>
        <source>用户组号超过长度！</source>
        <translation>Group ID too long!</translation>
    </message>
    <message>
        <source>小组号超过长度！</source>
        <translation>Subgroup ID too long!</translation>
    </message>
    <message>
        <source>IP超过长度！</source>
        <translation>IP too long!</translation>
    </message>
    <message>
        <source>端口超过长度！</source>
        <translation>Port too long!</translation>
    </message>
    <message>
        <source>电话号码超过长度！</source>
        <translation>Phone number too long!</translation>
    </message>
    <message>
        <source>用户组为空！</source>
        <translation>Group ID is empty!</translation>
    </message>
    <message>
        <source>小组号为空！</source>
        <translation>Subgroup ID is empty!</translation>
    </message>
    <message>
        <source>服务器IP为空！</source>
        <translation>Server IP is empty!</translation>
    </message>
    <message>
        <source>服务器端口为空！</source>
        <translation>Server port is empty!</translation>
    </message>
    <message>
        <source>用户组号前段超出范围(0-65535)！</source>
        <translation>Group ID head out of range (0-65535)!</translation>
    </message>
    <message>
        <source>用户组尾号超出范围(0-255)！</source>
        <translation>Group ID tail out of range (0-255)!</translation>
    </message>
    <message>
        <source>小组号超出范围(0-255)！</source>
        <translation>Subgroup ID out of range (0-255)!</translation>
    </message>
    <message>
        <source>服务器端口超出范围(0-65535)！</source>
        <translation>Server port out of range (0-65535)!</translation>
    </message>
    <message>
        <source>用户名密码总长度超过限制！请使用短一点的用户名密码。</source>
        <translation>User name and password are too long together! Use a shorter user name or password.</translation>
    </message>
    <message>
        <source>网络运营商简称超过长度(最多30字节)！</source>
        <translation>APN too long (at most 30 bytes)!</translation>
    </message>
    <message>
        <source>源列表名称超过长度(最多30字节)！</source>
        <translation>Mount point too long (at most 30 bytes)!</translation>
    </message>
    <message>
        <source>服务器网址超过长度(最多40字节)！</source>
        <translation>Server address too long (at most 40 bytes)!</translation>
    </message>
    <message>
        <source>IP输入有误！</source>
        <translation>Invalid IP address!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
当前用户 %1 没有读写设备 %2 的权限。</source>
        <translation><byte value="xd"/>
User %1 may not read and write device %2.</translation>
    </message>
    <message>
        <source>该设备属于用户组 %1：请把用户 %2 加入该组（sudo usermod -aG %1 %2），然后注销并重新登录。</source>
        <translation>The device belongs to group %1: add user %2 to it (sudo usermod -aG %1 %2), then log out and log in again.</translation>
    </message>
    <message>
        <source>该设备属于用户组 %1，但该组也没有读写权限：请让管理员为该设备开放读写权限。</source>
        <translation>The device belongs to group %1, but that group may not read and write it either: ask an administrator to open the device for reading and writing.</translation>
    </message>
    <message>
        <source>请让管理员为该设备开放读写权限（Debian 上串口设备通常属于用户组 dialout：加入该组后注销并重新登录）。</source>
        <translation>Ask an administrator to open the device for reading and writing (on Debian, serial devices usually belong to group dialout: join it, then log out and log in again).</translation>
    </message>
    <message>
        <source><byte value="xd"/>
设备 %1 正被其他程序占用。请先关闭该程序，再打开串口。</source>
        <translation><byte value="xd"/>
Device %1 is in use by another program. Close that program first, then open the port.</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source><byte value="xd"/>
设备 %1 正被其他程序占用：%2。请先关闭该程序，再打开串口。</source>
        <translation><byte value="xd"/>
Device %1 is in use by another program: %2. Close that program first, then open the port.</translation>
    </message>
    <message>
        <source>打开串口时发生错误： %1<byte value="xd"/>
可能该串口不存在或正在使用中!</source>
        <translation>Error opening the port: %1<byte value="xd"/>
The port may not exist or may be in use!</translation>
    </message>
    <message>
        <source>频道%1发射频率输入有误！</source>
        <translation>Channel %1: invalid Tx frequency!</translation>
    </message>
    <message>
        <source>频道%1接收频率输入有误！</source>
        <translation>Channel %1: invalid Rx frequency!</translation>
    </message>
    <message>
        <source>频率格式为：xxx.xxx(x只能是0~9数字）<byte value="xd"/>
必须按格式输入！</source>
        <translation>Frequency format: xxx.xxx (x a digit 0-9)<byte value="xd"/>
Enter it in this format!</translation>
    </message>
    <message>
        <source>请注意：频道 %1 发射频率非默认值！</source>
        <translation>Note: channels %1 have a non-default Tx frequency!</translation>
    </message>
    <message>
        <source>请注意：频道 %1 接收频率非默认值！</source>
        <translation>Note: channels %1 have a non-default Rx frequency!</translation>
    </message>
    <message>
        <source>写频道频率成功!</source>
        <translation>Channel frequencies written!</translation>
    </message>
    <message>
        <source>读回各频道频率成功!</source>
        <translation>Channel frequencies read back!</translation>
    </message>
    <message>
        <source>读回频率成功，而且频率值为默认值！</source>
        <translation>Frequencies read back; all are the defaults!</translation>
    </message>
    <message>
        <source>该表默认的是 460MHZ 内置电台的频率，请注意！ </source>
        <translation>This table holds the default frequencies of the 460MHZ built-in radio, please note! </translation>
    </message>
    <message>
        <source>该表默认的是 230MHZ 内置电台的频率，请注意！ </source>
        <translation>This table holds the default frequencies of the 230MHZ built-in radio, please note! </translation>
    </message>
    <message>
        <source>写电台空中波特率成功!</source>
        <translation>Radio air baud rate written!</translation>
    </message>
    <message>
        <source>现用电台空中波特率：</source>
        <translation>Radio air baud rate in use: </translation>
    </message>
    <message>
        <source>主机模块已进入数据链直通方式！</source>
        <translation>Host module now in data link pass-through!</translation>
    </message>
    <message>
        <source>主机已进入数据链直通方式！</source>
        <translation>Host now in data link pass-through!</translation>
    </message>
    <message>
        <source>不支持的波特率: %1</source>
        <translation>Unsupported baud rate: %1</translation>
    </message>
    <message>
        <source>串口%1已断开!</source>
        <translation>Port %1 disconnected!</translation>
    </message>
    <message>
        <source>接收机没有应答</source>
        <translation>The receiver did not answer</translation>
    </message>
    <message>
        <source>串口已断开！<byte value="xd"/>
串口设备已被移除或不再响应，请检查连接后重新打开串口。</source>
        <translation>Port disconnected!<byte value="xd"/>
The serial device was removed or stopped responding: check the connection and open the port again.</translation>
    </message>
    <message>
        <source>采集间隔不能大于60秒！</source>
        <translation>The sampling interval cannot exceed 60 seconds!</translation>
    </message>
    <message>
        <source>截止角不能大于89度！</source>
        <translation>The elevation mask cannot exceed 89 degrees!</translation>
    </message>
    <message>
        <source>读截止角和采集间隔参数！</source>
        <translation>Reading elevation mask and interval!</translation>
    </message>
    <message>
        <source>设置截止角和采集间隔参数......</source>
        <translation>Setting elevation mask and interval......</translation>
    </message>
    <message>
        <source>已设置截止角和采集间隔参数！</source>
        <translation>Elevation mask and interval set!</translation>
    </message>
    <message>
        <source>已读取设置参数！</source>
        <translation>Parameters read!</translation>
    </message>
    <message>
        <source>VPN用户名超过长度(最多64字节)！</source>
        <translation>VPN user name too long (at most 64 bytes)!</translation>
    </message>
    <message>
        <source>VPN密码超过长度(最多16字节)！</source>
        <translation>VPN password too long (at most 16 bytes)!</translation>
    </message>
    <message>
        <source>参数设置成功！</source>
        <translation>Parameters set!</translation>
    </message>
</context>
</TS>
