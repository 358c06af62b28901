<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
<context>
    <name>link</name>
    <message>
        <source>%1年%2月%3日%4时%5分</source>
        <extracomment>%1 year; %2 month, %3 day, %4 hour, %5 minute plain; %6 %7 %8 %9 the same with two digits</extracomment>
        <translation>%1年%2月%3日%4時%5分</translation>
    </message>
    <message>
        <source>模块类型：XW-200</source>
        <translation>模組類型：XW-200</translation>
    </message>
    <message>
        <source>模块类型：XW-300</source>
        <translation>模組類型：XW-300</translation>
    </message>
    <message>
        <source>模块类型：UHF</source>
        <translation>模組類型：UHF</translation>
    </message>
    <message>
        <source>模块类型: UHF-X</source>
        <translation>模組類型: UHF-X</translation>
    </message>
    <message>
        <source>模块类型：UHF-P</source>
        <translation>模組類型：UHF-P</translation>
    </message>
    <message>
        <source>模块类型：XW</source>
        <translation>模組類型：XW</translation>
    </message>
    <message>
        <source>仪器型号：Ardel</source>
        <translation>儀器型號：Ardel</translation>
    </message>
    <message>
        <source>仪器型号：Brisa</source>
        <translation>儀器型號：Brisa</translation>
    </message>
    <message>
        <source>仪器型号：Corro</source>
        <translation>儀器型號：Corro</translation>
    </message>
    <message>
        <source>仪器型号：Dunel</source>
        <translation>儀器型號：Dunel</translation>
    </message>
    <message>
        <source>仪器型号：DunelS</source>
        <translation>儀器型號：DunelS</translation>
    </message>
    <message>
        <source>仪器型号：Evrin</source>
        <translation>儀器型號：Evrin</translation>
    </message>
    <message>
        <source>GPRS模块：GR64</source>
        <translation>GPRS模組：GR64</translation>
    </message>
    <message>
        <source>GPRS模块：Q64</source>
        <translation>GPRS模組：Q64</translation>
    </message>
    <message>
        <source>GPRS模块：UC864</source>
        <translation>GPRS模組：UC864</translation>
    </message>
    <message>
        <source>GPRS模块：GC864</source>
        <translation>GPRS模組：GC864</translation>
    </message>
    <message>
        <source>GPRS模块：DTL800C</source>
        <translation>GPRS模組：DTL800C</translation>
    </message>
    <message>
        <source>GPRS模块：?</source>
        <translation>GPRS模組：?</translation>
    </message>
    <message>
        <source>固件版本：？</source>
        <translation>韌體版本：？</translation>
    </message>
    <message>
        <source>硬件版本：？</source>
        <translation>硬體版本：？</translation>
    </message>
    <message>
        <source>仪器型号：</source>
        <translation>儀器型號：</translation>
    </message>
    <message>
        <source>固件版本：</source>
        <translation>韌體版本：</translation>
    </message>
    <message>
        <source>机号：</source>
        <translation>機號：</translation>
    </message>
    <message>
        <source>模块类型：</source>
        <translation>模組類型：</translation>
    </message>
    <message>
        <source>硬件版本：</source>
        <translation>硬體版本：</translation>
    </message>
    <message>
        <source>GPRS模块：</source>
        <translation>GPRS模組：</translation>
    </message>
</context>
<context>
    <name>ops</name>
    <message>
        <source>已发GPRS查信号强度命令！<byte value="xd"/>
</source>
        <translation>已發GPRS查訊號強度命令！<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>已停止GPRS查信号强度！<byte value="xd"/>
</source>
        <translation>已停止GPRS查訊號強度！<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在恢复仪器内部串口为默认，请稍候！</source>
        <translation>正在恢復儀器內部串口為預設，請稍候！</translation>
    </message>
    <message>
        <source>已恢复仪器内部串口波特率为默认设置！</source>
        <translation>已恢復儀器內部串口鮑率為預設設定！</translation>
    </message>
    <message>
        <source>接收机的目录超过65535个文件</source>
        <translation>接收機的目錄超過65535個檔案</translation>
    </message>
    <message>
        <source>串口没有打开！</source>
        <translation>串口沒有開啟！</translation>
    </message>
    <message>
        <source>已经刷新目录！</source>
        <translation>已經更新目錄！</translation>
    </message>
    <message>
        <source>没有记录文件！</source>
        <translation>沒有記錄檔案！</translation>
    </message>
    <message>
        <source>没有选中要删除的文件！</source>
        <translation>沒有選取要刪除的檔案！</translation>
    </message>
    <message>
        <source>不要选中没有文件名的记录行！</source>
        <translation>不要選取沒有檔名的記錄列！</translation>
    </message>
    <message>
        <source>一次只能删除少于30个文件！</source>
        <translation>一次只能刪除少於30個檔案！</translation>
    </message>
    <message>
        <source>是否删除以下静态文件？<byte value="xd"/>
</source>
        <translation>是否刪除以下靜態檔案？<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>删除完毕！</source>
        <translation>刪除完畢！</translation>
    </message>
    <message>
        <source>格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?</source>
        <translation>格式化會全部刪除靜態資料，而且無法復原。是否確定執行格式化操作?</translation>
    </message>
    <message>
        <source>正在格式化......请稍候!</source>
        <translation>正在格式化......請稍候!</translation>
    </message>
    <message>
        <source>格式化完毕！</source>
        <translation>格式化完畢！</translation>
    </message>
    <message>
        <source>接收机尚未确认格式化！</source>
        <translation>接收機尚未確認格式化！</translation>
    </message>
    <message>
        <source>接收机在40秒内没有确认格式化，格式化可能仍在进行。<byte value="xd"/>
请稍后点击“刷新目录”查看结果。</source>
        <translation>接收機在40秒內沒有確認格式化，格式化可能仍在進行。<byte value="xd"/>
請稍後點擊「更新目錄」查看結果。</translation>
    </message>
    <message>
        <source>不能输入非数字字符！</source>
        <translation>不能輸入非數字字元！</translation>
    </message>
    <message>
        <source>升级前请关闭接收机电源！</source>
        <translation>升級前請關閉接收機電源！</translation>
    </message>
    <message>
        <source>设备选择错误</source>
        <translation>裝置選擇錯誤</translation>
    </message>
    <message>
        <source>文件路径有误或者升级文件不是kxb文件！</source>
        <translation>檔案路徑有誤或者升級檔案不是kxb檔案！</translation>
    </message>
    <message>
        <source>请注意!当前文件不是主机固件!</source>
        <translation>請注意!目前檔案不是主機韌體!</translation>
    </message>
    <message>
        <source>请注意!当前文件不是模块固件!</source>
        <translation>請注意!目前檔案不是模組韌體!</translation>
    </message>
    <message>
        <source>请选择升级主机还是模块!</source>
        <translation>請選擇升級主機還是模組!</translation>
    </message>
    <message>
        <source>未能打开升级文件！</source>
        <translation>無法開啟升級檔案！</translation>
    </message>
    <message>
        <source>固件文件为空！</source>
        <translation>韌體檔案為空！</translation>
    </message>
    <message>
        <source>固件文件过大，无法升级！</source>
        <translation>韌體檔案過大，無法升級！</translation>
    </message>
    <message>
        <source>请确认接收机电源已经关闭！</source>
        <translation>請確認接收機電源已經關閉！</translation>
    </message>
    <message>
        <source>Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|*.088.kxb|所有文件(*.*)|*.*</source>
        <translation>Dunel韌體檔案(*.098.kxb)|*.098.kxb|Ardel韌體檔案(*.088.kxb)|*.088.kxb|所有檔案(*.*)|*.*</translation>
    </message>
    <message>
        <source>请打开接收机电源！</source>
        <translation>請開啟接收機電源！</translation>
    </message>
    <message>
        <source>升级中，不要关闭接收机和本软件，请稍候！</source>
        <translation>升級中，不要關閉接收機和本軟體，請稍候！</translation>
    </message>
    <message>
        <source>升级过程中发生错误，请关闭接收机后重新升级！</source>
        <translation>升級過程中發生錯誤，請關閉接收機後重新升級！</translation>
    </message>
    <message>
        <source>升级成功！重启接收机后新固件生效。</source>
        <translation>升級成功！重新啟動接收機後新韌體生效。</translation>
    </message>
    <message>
        <source>升级成功，重启接收机后新固件生效。</source>
        <translation>升級成功，重新啟動接收機後新韌體生效。</translation>
    </message>
    <message>
        <source>接收机硬件版本不匹配，无法升级！</source>
        <translation>接收機硬體版本不符，無法升級！</translation>
    </message>
    <message>
        <source>下载地址错误！</source>
        <translation>下載位址錯誤！</translation>
    </message>
    <message>
        <source>发生错误1!<byte value="xd"/>
数据传输出错!</source>
        <translation>發生錯誤1!<byte value="xd"/>
資料傳輸出錯!</translation>
    </message>
    <message>
        <source>发生错误2!<byte value="xd"/>
写数据出错!</source>
        <translation>發生錯誤2!<byte value="xd"/>
寫入資料出錯!</translation>
    </message>
    <message>
        <source>发生其它错误!</source>
        <translation>發生其他錯誤!</translation>
    </message>
    <message>
        <source>升级文件的硬件类型没有对应的数据块格式，无法升级！</source>
        <translation>升級檔案的硬體類型沒有對應的資料塊格式，無法升級！</translation>
    </message>
    <message>
        <source>读取升级文件出错，升级中止！</source>
        <translation>讀取升級檔案出錯，升級中止！</translation>
    </message>
    <message>
        <source>接收机没有应答，升级中止！</source>
        <translation>接收機沒有回應，升級中止！</translation>
    </message>
    <message>
        <source>读取仪器信息超时！<byte value="xd"/>
请检查接收机是否连接正确！</source>
        <translation>讀取儀器資訊逾時！<byte value="xd"/>
請檢查接收機是否連接正確！</translation>
    </message>
    <message>
        <source>读取产品信息超时！<byte value="xd"/>
请检查接收机是否连接正确！</source>
        <translation>讀取產品資訊逾時！<byte value="xd"/>
請檢查接收機是否連接正確！</translation>
    </message>
    <message>
        <source>用户组号超过长度！</source>
        <translation>用戶組號超過長度！</translation>
    </message>
    <message>
        <source>小组号超过长度！</source>
        <translation>小組號超過長度！</translation>
    </message>
    <message>
        <source>IP超过长度！</source>
        <translation>IP超過長度！</translation>
    </message>
    <message>
        <source>端口超过长度！</source>
        <translation>埠號超過長度！</translation>
    </message>
    <message>
        <source>电话号码超过长度！</source>
        <translation>電話號碼超過長度！</translation>
    </message>
    <message>
        <source>用户组为空！</source>
        <translation>用戶組為空！</translation>
    </message>
    <message>
        <source>小组号为空！</source>
        <translation>小組號為空！</translation>
    </message>
    <message>
        <source>服务器IP为空！</source>
        <translation>伺服器IP為空！</translation>
    </message>
    <message>
        <source>服务器端口为空！</source>
        <translation>伺服器埠號為空！</translation>
    </message>
    <message>
        <source>用户组号前段超出范围(0-65535)！</source>
        <translation>用戶組號前段超出範圍(0-65535)！</translation>
    </message>
    <message>
        <source>用户组尾号超出范围(0-255)！</source>
        <translation>用戶組尾號超出範圍(0-255)！</translation>
    </message>
    <message>
        <source>小组号超出范围(0-255)！</source>
        <translation>小組號超出範圍(0-255)！</translation>
    </message>
    <message>
        <source>服务器端口超出范围(0-65535)！</source>
        <translation>伺服器埠號超出範圍(0-65535)！</translation>
    </message>
    <message>
        <source>用户名密码总长度超过限制！请使用短一点的用户名密码。</source>
        <translation>使用者名稱密碼總長度超過限制！請使用短一點的使用者名稱密碼。</translation>
    </message>
    <message>
        <source>网络运营商简称超过长度(最多30字节)！</source>
        <translation>網路業者簡稱超過長度(最多30位元組)！</translation>
    </message>
    <message>
        <source>源列表名称超过长度(最多30字节)！</source>
        <translation>源列表名稱超過長度(最多30位元組)！</translation>
    </message>
    <message>
        <source>服务器网址超过长度(最多40字节)！</source>
        <translation>伺服器網址超過長度(最多40位元組)！</translation>
    </message>
    <message>
        <source>IP输入有误！</source>
        <translation>IP輸入有誤！</translation>
    </message>
    <message>
        <source><byte value="xd"/>
当前用户 %1 没有读写设备 %2 的权限。</source>
        <translation><byte value="xd"/>
目前使用者 %1 沒有讀寫裝置 %2 的權限。</translation>
    </message>
    <message>
        <source>该设备属于用户组 %1：请把用户 %2 加入该组（sudo usermod -aG %1 %2），然后注销并重新登录。</source>
        <translation>該裝置屬於使用者群組 %1：請把使用者 %2 加入該群組（sudo usermod -aG %1 %2），然後登出並重新登入。</translation>
    </message>
    <message>
        <source>该设备属于用户组 %1，但该组也没有读写权限：请让管理员为该设备开放读写权限。</source>
        <translation>該裝置屬於使用者群組 %1，但該群組也沒有讀寫權限：請讓管理員為該裝置開放讀寫權限。</translation>
    </message>
    <message>
        <source>请让管理员为该设备开放读写权限（Debian 上串口设备通常属于用户组 dialout：加入该组后注销并重新登录）。</source>
        <translation>請讓管理員為該裝置開放讀寫權限（Debian 上串口裝置通常屬於使用者群組 dialout：加入該群組後登出並重新登入）。</translation>
    </message>
    <message>
        <source><byte value="xd"/>
设备 %1 正被其他程序占用。请先关闭该程序，再打开串口。</source>
        <translation><byte value="xd"/>
裝置 %1 正被其他程式佔用。請先關閉該程式，再開啟串口。</translation>
    </message>
    <message>
        <source>，</source>
        <translation>，</translation>
    </message>
    <message>
        <source><byte value="xd"/>
设备 %1 正被其他程序占用：%2。请先关闭该程序，再打开串口。</source>
        <translation><byte value="xd"/>
裝置 %1 正被其他程式佔用：%2。請先關閉該程式，再開啟串口。</translation>
    </message>
    <message>
        <source>打开串口时发生错误： %1<byte value="xd"/>
可能该串口不存在或正在使用中!</source>
        <translation>開啟串口時發生錯誤： %1<byte value="xd"/>
可能該串口不存在或正在使用中!</translation>
    </message>
    <message>
        <source>频道%1发射频率输入有误！</source>
        <translation>頻道%1發射頻率輸入有誤！</translation>
    </message>
    <message>
        <source>频道%1接收频率输入有误！</source>
        <translation>頻道%1接收頻率輸入有誤！</translation>
    </message>
    <message>
        <source>频率格式为：xxx.xxx(x只能是0~9数字）<byte value="xd"/>
必须按格式输入！</source>
        <translation>頻率格式為：xxx.xxx(x只能是0~9數字）<byte value="xd"/>
必須按格式輸入！</translation>
    </message>
    <message>
        <source>请注意：频道 %1 发射频率非默认值！</source>
        <translation>請注意：頻道 %1 發射頻率非預設值！</translation>
    </message>
    <message>
        <source>请注意：频道 %1 接收频率非默认值！</source>
        <translation>請注意：頻道 %1 接收頻率非預設值！</translation>
    </message>
    <message>
        <source>写频道频率成功!</source>
        <translation>寫入頻道頻率成功!</translation>
    </message>
    <message>
        <source>读回各频道频率成功!</source>
        <translation>讀回各頻道頻率成功!</translation>
    </message>
    <message>
        <source>读回频率成功，而且频率值为默认值！</source>
        <translation>讀回頻率成功，而且頻率值為預設值！</translation>
    </message>
    <message>
        <source>该表默认的是 460MHZ 内置电台的频率，请注意！ </source>
        <translation>該表預設的是 460MHZ 內建電台的頻率，請注意！ </translation>
    </message>
    <message>
        <source>该表默认的是 230MHZ 内置电台的频率，请注意！ </source>
        <translation>該表預設的是 230MHZ 內建電台的頻率，請注意！ </translation>
    </message>
    <message>
        <source>写电台空中波特率成功!</source>
        <translation>寫入電台空中鮑率成功!</translation>
    </message>
    <message>
        <source>现用电台空中波特率：</source>
        <translation>現用電台空中鮑率：</translation>
    </message>
    <message>
        <source>主机模块已进入数据链直通方式！</source>
        <translation>主機模組已進入資料鏈直通方式！</translation>
    </message>
    <message>
        <source>主机已进入数据链直通方式！</source>
        <translation>主機已進入資料鏈直通方式！</translation>
    </message>
    <message>
        <source>不支持的波特率: %1</source>
        <translation>不支援的鮑率: %1</translation>
    </message>
    <message>
        <source>串口%1已断开!</source>
        <translation>串口%1已斷開!</translation>
    </message>
    <message>
        <source>接收机没有应答</source>
        <translation>接收機沒有回應</translation>
    </message>
    <message>
        <source>串口已断开！<byte value="xd"/>
串口设备已被移除或不再响应，请检查连接后重新打开串口。</source>
        <translation>串口已斷開！<byte value="xd"/>
串口裝置已被移除或不再回應，請檢查連接後重新開啟串口。</translation>
    </message>
    <message>
        <source>采集间隔不能大于60秒！</source>
        <translation>採集間隔不能大於60秒！</translation>
    </message>
    <message>
        <source>截止角不能大于89度！</source>
        <translation>截止角不能大於89度！</translation>
    </message>
    <message>
        <source>读截止角和采集间隔参数！</source>
        <translation>讀截止角和採集間隔參數！</translation>
    </message>
    <message>
        <source>设置截止角和采集间隔参数......</source>
        <translation>設定截止角和採集間隔參數......</translation>
    </message>
    <message>
        <source>已设置截止角和采集间隔参数！</source>
        <translation>已設定截止角和採集間隔參數！</translation>
    </message>
    <message>
        <source>已读取设置参数！</source>
        <translation>已讀取設定參數！</translation>
    </message>
    <message>
        <source>VPN用户名超过长度(最多64字节)！</source>
        <translation>VPN使用者名稱超過長度(最多64位元組)！</translation>
    </message>
    <message>
        <source>VPN密码超过长度(最多16字节)！</source>
        <translation>VPN密碼超過長度(最多16位元組)！</translation>
    </message>
    <message>
        <source>参数设置成功！</source>
        <translation>參數設定成功！</translation>
    </message>
</context>
</TS>
