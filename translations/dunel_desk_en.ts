<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>ConnectionFeature</name>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>该电脑无可用串口！</source>
        <translation>No serial port on this computer!</translation>
    </message>
    <message>
        <source>请先打开对应串口！</source>
        <translation>Please open the receiver&apos;s port first!</translation>
    </message>
    <message>
        <source>已打开串口%1</source>
        <translation>Port %1 opened</translation>
    </message>
    <message>
        <source>已关闭串口!</source>
        <translation>Port closed!</translation>
    </message>
    <message>
        <source>串口COM%1已断开!</source>
        <translation>Port COM%1 disconnected!</translation>
    </message>
    <message>
        <source>串口未打开!请先打开串口</source>
        <translation>Port not open! Please open the port first</translation>
    </message>
</context>
<context>
    <name>DiagnosticsFeature</name>
    <message>
        <source>测试GPRS信号强度</source>
        <translation>Test GPRS signal</translation>
    </message>
    <message>
        <source>停止测试GPRS信号强度</source>
        <translation>Stop GPRS signal test</translation>
    </message>
    <message>
        <source>暂停显示</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>继续显示</source>
        <translation>Resume</translation>
    </message>
</context>
<context>
    <name>DunelApplication</name>
    <message>
        <source>发生未知错误！</source>
        <translation>An unknown error occurred!</translation>
    </message>
</context>
<context>
    <name>FirmwareTransferFeature</name>
    <message>
        <source>正在升级固件，现在关闭会中断升级，接收机可能因此没有可用的固件。<byte value="xd"/>
确定要关闭吗？</source>
        <translation>A firmware upgrade is running. Closing now interrupts it, and the receiver may be left without usable firmware.<byte value="xd"/>
Close anyway?</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>GPRS参数设置</source>
        <translation>GPRS settings</translation>
    </message>
    <message>
        <source>VPN参数设置</source>
        <translation>VPN settings</translation>
    </message>
    <message>
        <source>其它设置</source>
        <translation>Other settings</translation>
    </message>
    <message>
        <source>GPRS设置</source>
        <translation>GPRS settings</translation>
    </message>
    <message>
        <source>网络模式：</source>
        <translation>Net mode:</translation>
    </message>
    <message>
        <source>通讯方式：</source>
        <translation>Link mode:</translation>
    </message>
    <message>
        <source>用户组号：</source>
        <translation>Group ID:</translation>
    </message>
    <message>
        <source>小  组 号 ：</source>
        <translation>Subgroup:</translation>
    </message>
    <message>
        <source>服务器IP：</source>
        <translation>Server IP:</translation>
    </message>
    <message>
        <source>   端    口  ：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>使用服务器网址方式</source>
        <translation>Use domain name</translation>
    </message>
    <message>
        <source>使用GSM拨号方式时本机是否是主机（做基站）</source>
        <translation>GSM dial-up: this receiver is the master (base)</translation>
    </message>
    <message>
        <source>基站或拨号接入服务器电话号码：</source>
        <translation>Base or dial-in server phone:</translation>
    </message>
    <message>
        <source>网 络 运 营 商 简 称（PDP）：</source>
        <translation>Carrier APN (PDP):</translation>
    </message>
    <message>
        <source>V R S用户名：</source>
        <translation>VRS user:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Pwd:</translation>
    </message>
    <message>
        <source>源列表名称：</source>
        <translation>Mount point:</translation>
    </message>
    <message>
        <source>GPRS模块：</source>
        <translation>GPRS module:</translation>
    </message>
    <message>
        <source>读回参数</source>
        <translation>Read back</translation>
    </message>
    <message>
        <source>设置参数</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>是否使用VPN</source>
        <translation>Use VPN</translation>
    </message>
    <message>
        <source>用户名：</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>设置VPN参数</source>
        <translation>Apply VPN</translation>
    </message>
    <message>
        <source>读回VPN参数</source>
        <translation>Read back VPN</translation>
    </message>
    <message>
        <source>COM1输出GGA</source>
        <translation>GGA on COM1</translation>
    </message>
    <message>
        <source>COM2输出GGA</source>
        <translation>GGA on COM2</translation>
    </message>
    <message>
        <source>关闭GPRS输出</source>
        <translation>GPRS output off</translation>
    </message>
    <message>
        <source>测试GPRS信号强度</source>
        <translation>Test GPRS signal</translation>
    </message>
    <message>
        <source>清除显示</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>暂停显示</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>电台频率设置（接收机应工作在UHF移动台方式）</source>
        <translation>Radio channels (receiver must be in UHF rover mode)</translation>
    </message>
    <message>
        <source>连接内置电台</source>
        <translation>Connect radio</translation>
    </message>
    <message>
        <source>读回频率参数</source>
        <translation>Read channels</translation>
    </message>
    <message>
        <source>设置频率参数</source>
        <translation>Set channels</translation>
    </message>
    <message>
        <source>查看频率默认值</source>
        <translation>Show defaults</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud:</translation>
    </message>
    <message>
        <source>设置空中波特率</source>
        <translation>Set air rate</translation>
    </message>
    <message>
        <source>查询空中波特率</source>
        <translation>Query air rate</translation>
    </message>
    <message>
        <source>串行端口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>刷新仪器信息</source>
        <translation>Refresh info</translation>
    </message>
    <message>
        <source>恢复波特率</source>
        <translation>Restore baud</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware upgrade</translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>选择固件文件路径，升级前请关闭接收机！</source>
        <translation>Choose a firmware file; receiver off first!</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>升级设备：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>开始升级</source>
        <translation>Start upgrade</translation>
    </message>
    <message>
        <source>进度：</source>
        <translation>Prog.:</translation>
    </message>
    <message>
        <source>仪器型号：</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>固件版本：</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>机号：</source>
        <translation>S/N:</translation>
    </message>
    <message>
        <source>模块类型：</source>
        <translation>Module:</translation>
    </message>
    <message>
        <source>硬件版本：</source>
        <translation>Hardware:</translation>
    </message>
    <message>
        <source>提示信息：</source>
        <translation>Message:</translation>
    </message>
    <message>
        <source>静态管理</source>
        <translation>Static data</translation>
    </message>
    <message>
        <source>采集间隔：</source>
        <translation>Interval:</translation>
    </message>
    <message>
        <source>截   止  角：</source>
        <translation>Elev mask:</translation>
    </message>
    <message>
        <source>Prefixion：</source>
        <translation>Prefix:</translation>
    </message>
    <message>
        <source>File SN：</source>
        <translation>File SN:</translation>
    </message>
    <message>
        <source>刷新目录</source>
        <translation>Refresh list</translation>
    </message>
    <message>
        <source>删除选中</source>
        <translation>Delete selected</translation>
    </message>
    <message>
        <source>格式化/全部删除</source>
        <translation>Format/delete all</translation>
    </message>
    <message>
        <source>请先打开对应串口！</source>
        <translation>Please open the receiver&apos;s port first!</translation>
    </message>
    <message>
        <source>Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|*.088.kxb|所有文件(*.*)|*.*</source>
        <translation>Dunel firmware (*.098.kxb)|*.098.kxb|Ardel firmware (*.088.kxb)|*.088.kxb|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>建立时间(GPS时间)</source>
        <translation>Created (GPS time)</translation>
    </message>
    <message>
        <source>频道</source>
        <translation>Ch.</translation>
    </message>
    <message>
        <source>发射频率MHz</source>
        <translation>Tx MHz</translation>
    </message>
    <message>
        <source>接收频率MHz</source>
        <translation>Rx MHz</translation>
    </message>
    <message>
        <source>主机</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
</context>
<context>
    <name>MonitorMemoFeature</name>
    <message>
        <source>保存文件时发生错误： %1<byte value="xd"/>
%2</source>
        <translation>Error saving the file: %1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>监视内容已保存到 %1</source>
        <translation>Monitor text saved to %1</translation>
    </message>
    <message>
        <source>保存到文件…</source>
        <translation>Save to file…</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)|*.txt|所有文件 (*.*)|*.*</source>
        <translation>Text files (*.txt)|*.txt|All files (*.*)|*.*</translation>
    </message>
</context>
<context>
    <name>NetworkSettingsFeature</name>
    <message>
        <source>正在读参数......</source>
        <translation>Reading parameters......</translation>
    </message>
    <message>
        <source>通讯串口没有打开！</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>正在设置参数.....</source>
        <translation>Setting parameters.....</translation>
    </message>
    <message>
        <source>参数设置成功！</source>
        <translation>Parameters set!</translation>
    </message>
    <message>
        <source>参数读取完毕！</source>
        <translation>Parameters read!</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>防止误操作,请输入修改允许密码：<byte value="xd"/>
 %1</source>
        <translation>Enter the password that allows changes:<byte value="xd"/>
 %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>密码错误！</source>
        <translation>Wrong password!</translation>
    </message>
</context>
<context>
    <name>VpnFeature</name>
    <message>
        <source>正在设置VPN参数.....</source>
        <translation>Setting VPN parameters.....</translation>
    </message>
    <message>
        <source>读取VPN参数......</source>
        <translation>Reading VPN parameters......</translation>
    </message>
    <message>
        <source>参数设置成功！</source>
        <translation>Parameters set!</translation>
    </message>
    <message>
        <source>参数读取完毕！</source>
        <translation>Parameters read!</translation>
    </message>
</context>
</TS>
