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
