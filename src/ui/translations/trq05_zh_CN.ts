<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>上次程序结束时，编号 %1 的记录有未保存的修改（%2）。是否恢复这些修改？
恢复后记录在编辑窗口中打开，修改尚未保存。</source>
        <translation>上次程序结束时，编号 %1 的记录有未保存的修改（%2）。是否恢复这些修改？
恢复后记录在编辑窗口中打开，修改尚未保存。</translation>
    </message>
    <message>
        <source>恢复未保存的修改</source>
        <translation>恢复未保存的修改</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>放弃</source>
        <translation>放弃</translation>
    </message>
    <message>
        <source>以后再说</source>
        <translation>以后再说</translation>
    </message>
    <message>
        <source>无法恢复编号 %1 的记录的修改：这条记录已不存在，或修改不能再填入。</source>
        <translation>无法恢复编号 %1 的记录的修改：这条记录已不存在，或修改不能再填入。</translation>
    </message>
    <message>
        <source>程序错误</source>
        <translation>程序错误</translation>
    </message>
    <message>
        <source>这一步没有做完，程序可以继续使用。
原因：%1</source>
        <translation>这一步没有做完，程序可以继续使用。
原因：%1</translation>
    </message>
</context>
<context>
    <name>runtime</name>
    <message>
        <source>Not connected to a database.</source>
        <translation>没有连接数据库。</translation>
    </message>
</context>
<context>
    <name>ui::DatabaseMenu</name>
    <message>
        <source>连接服务器(&amp;S)…</source>
        <translation>连接服务器(&amp;S)…</translation>
    </message>
    <message>
        <source>最近打开(&amp;R)</source>
        <translation>最近打开(&amp;R)</translation>
    </message>
    <message>
        <source>清除列表(&amp;C)</source>
        <translation>清除列表(&amp;C)</translation>
    </message>
    <message>
        <source>无法连接服务器。</source>
        <translation>无法连接服务器。</translation>
    </message>
    <message>
        <source>没有连接：程序仍使用原来的数据库。</source>
        <translation>没有连接：程序仍使用原来的数据库。</translation>
    </message>
</context>
<context>
    <name>ui::DesktopFrontend</name>
    <message>
        <source>文本文件，制表符分隔 (*.txt)</source>
        <translation>文本文件，制表符分隔 (*.txt)</translation>
    </message>
    <message>
        <source>HTML 网页 (*.html *.htm)</source>
        <translation>HTML 网页 (*.html *.htm)</translation>
    </message>
    <message>
        <source>Excel 工作簿 (*.xlsx)</source>
        <translation>Excel 工作簿 (*.xlsx)</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>查询结果</source>
        <translation>查询结果</translation>
    </message>
    <message>
        <source>已另存 %1 行到 %2</source>
        <translation>已另存 %1 行到 %2</translation>
    </message>
    <message>
        <source>没有符合条件的记录</source>
        <translation>没有符合条件的记录</translation>
    </message>
    <message>
        <source>CSV（供 Excel/WPS 打开） (*.csv)</source>
        <translation>CSV（供 Excel/WPS 打开） (*.csv)</translation>
    </message>
    <message>
        <source>CSV（数据交换），UTF-8 编码 (*.csv)</source>
        <translation>CSV（数据交换），UTF-8 编码 (*.csv)</translation>
    </message>
    <message>
        <source>CSV（数据交换），GBK 编码 (*.csv)</source>
        <translation>CSV（数据交换），GBK 编码 (*.csv)</translation>
    </message>
    <message>
        <source>CSV（全部列与完整日期，可再导入） (*.csv)</source>
        <translation>CSV（全部列与完整日期，可再导入） (*.csv)</translation>
    </message>
</context>
<context>
    <name>ui::EditForm</name>
    <message>
        <source>职工</source>
        <translation>职工</translation>
    </message>
    <message>
        <source>配偶</source>
        <translation>配偶</translation>
    </message>
    <message>
        <source>补贴</source>
        <translation>补贴</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>已保存</translation>
    </message>
    <message>
        <source>修改记录(&amp;H)</source>
        <translation>修改记录(&amp;H)</translation>
    </message>
    <message>
        <source>修改记录：编号 %1</source>
        <translation>修改记录：编号 %1</translation>
    </message>
    <message>
        <source>时间（UTC）</source>
        <translation>时间（UTC）</translation>
    </message>
    <message>
        <source>修改人</source>
        <translation>修改人</translation>
    </message>
    <message>
        <source>字段</source>
        <translation>字段</translation>
    </message>
    <message>
        <source>原值</source>
        <translation>原值</translation>
    </message>
    <message>
        <source>新值</source>
        <translation>新值</translation>
    </message>
    <message>
        <source>这条记录还没有修改记录。</source>
        <translation>这条记录还没有修改记录。</translation>
    </message>
</context>
<context>
    <name>ui::GridView</name>
    <message>
        <source>已取消：只读取了 %1 行</source>
        <translation>已取消：只读取了 %1 行</translation>
    </message>
</context>
<context>
    <name>ui::ImportDialog</name>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 分 %2 秒</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>第 %1 行</source>
        <translation>第 %1 行</translation>
    </message>
    <message>
        <source>「%1」</source>
        <translation>「%1」</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation>（%1）</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>（警告）</source>
        <translation>（警告）</translation>
    </message>
    <message>
        <source>跳过有问题的行(&amp;S)</source>
        <translation>跳过有问题的行(&amp;S)</translation>
    </message>
    <message>
        <source>打开问题报告(&amp;R)</source>
        <translation>打开问题报告(&amp;R)</translation>
    </message>
    <message>
        <source>导入(&amp;I)</source>
        <translation>导入(&amp;I)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>导入记录</source>
        <translation>导入记录</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>文件的编码；“自动”按文件内容判断（只用于 CSV 文件）</source>
        <translation>文件的编码；“自动”按文件内容判断（只用于 CSV 文件）</translation>
    </message>
    <message>
        <source>第一个工作表</source>
        <translation>第一个工作表</translation>
    </message>
    <message>
        <source>要导入的工作表的名称；不填时导入第一个工作表</source>
        <translation>要导入的工作表的名称；不填时导入第一个工作表</translation>
    </message>
    <message>
        <source>追加：只存入新记录，编号已有的算错</source>
        <translation>追加：只存入新记录，编号已有的算错</translation>
    </message>
    <message>
        <source>更新：编号已有的更新，其余新增</source>
        <translation>更新：编号已有的更新，其余新增</translation>
    </message>
    <message>
        <source>替换：先删除表中全部记录，再存入</source>
        <translation>替换：先删除表中全部记录，再存入</translation>
    </message>
    <message>
        <source>存入没有问题的行，有问题的行写入问题报告；不选时只要有一行有错就什么也不存入</source>
        <translation>存入没有问题的行，有问题的行写入问题报告；不选时只要有一行有错就什么也不存入</translation>
    </message>
    <message>
        <source>文件中的标题</source>
        <translation>文件中的标题</translation>
    </message>
    <message>
        <source>表中的列</source>
        <translation>表中的列</translation>
    </message>
    <message>
        <source>依据</source>
        <translation>依据</translation>
    </message>
    <message>
        <source>文件：</source>
        <translation>文件：</translation>
    </message>
    <message>
        <source>编码(&amp;E)：</source>
        <translation>编码(&amp;E)：</translation>
    </message>
    <message>
        <source>工作表(&amp;W)：</source>
        <translation>工作表(&amp;W)：</translation>
    </message>
    <message>
        <source>方式(&amp;M)：</source>
        <translation>方式(&amp;M)：</translation>
    </message>
    <message>
        <source>列的对应：</source>
        <translation>列的对应：</translation>
    </message>
    <message>
        <source>前几行，按存入的样子显示（红色：有错，不能存入；黄色：提醒）：</source>
        <translation>前几行，按存入的样子显示（红色：有错，不能存入；黄色：提醒）：</translation>
    </message>
    <message>
        <source>%1 工作簿，%2</source>
        <translation>%1 工作簿，%2</translation>
    </message>
    <message>
        <source>工作表「%1」</source>
        <translation>工作表「%1」</translation>
    </message>
    <message>
        <source>没有写入任何记录。</source>
        <translation>没有写入任何记录。</translation>
    </message>
    <message>
        <source>未打开数据库：请先用“文件→打开数据库”或“连接服务器”打开数据库，再导入。</source>
        <translation>未打开数据库：请先用“文件→打开数据库”或“连接服务器”打开数据库，再导入。</translation>
    </message>
    <message>
        <source>（不导入）</source>
        <translation>（不导入）</translation>
    </message>
    <message>
        <source>没有对应的列</source>
        <translation>没有对应的列</translation>
    </message>
    <message>
        <source>行号</source>
        <translation>行号</translation>
    </message>
    <message>
        <source>问题</source>
        <translation>问题</translation>
    </message>
    <message>
        <source>文件中的值：%1</source>
        <translation>文件中的值：%1</translation>
    </message>
    <message>
        <source>；</source>
        <translation>；</translation>
    </message>
    <message>
        <source>显示文件的前 %1 行；其余的行导入时同样检查。</source>
        <translation>显示文件的前 %1 行；其余的行导入时同样检查。</translation>
    </message>
    <message>
        <source>文件共有 %1 行记录。</source>
        <translation>文件共有 %1 行记录。</translation>
    </message>
    <message>
        <source>其中 %1 行有错（红色）。</source>
        <translation>其中 %1 行有错（红色）。</translation>
    </message>
    <message>
        <source>替换全部记录</source>
        <translation>替换全部记录</translation>
    </message>
    <message>
        <source>替换(&amp;Y)</source>
        <translation>替换(&amp;Y)</translation>
    </message>
    <message>
        <source>不替换(&amp;N)</source>
        <translation>不替换(&amp;N)</translation>
    </message>
    <message>
        <source>正在导入…</source>
        <translation>正在导入…</translation>
    </message>
    <message>
        <source>正在取消，没有写入任何记录…</source>
        <translation>正在取消，没有写入任何记录…</translation>
    </message>
    <message>
        <source>已读 %1 行</source>
        <translation>已读 %1 行</translation>
    </message>
    <message>
        <source>，每秒 %1 行</source>
        <translation>，每秒 %1 行</translation>
    </message>
    <message>
        <source>，约剩 %1</source>
        <translation>，约剩 %1</translation>
    </message>
    <message>
        <source>已存入 %1 条记录：新增 %2、更新 %3、删除 %4。</source>
        <translation>已存入 %1 条记录：新增 %2、更新 %3、删除 %4。</translation>
    </message>
    <message>
        <source>有 %1 行有错，没有存入。</source>
        <translation>有 %1 行有错，没有存入。</translation>
    </message>
    <message>
        <source>有 %1 条提醒（记录已存入）。</source>
        <translation>有 %1 条提醒（记录已存入）。</translation>
    </message>
    <message>
        <source>全部问题见报告：%1</source>
        <translation>全部问题见报告：%1</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>文件中的值：%1
%2</source>
        <translation>文件中的值：%1
%2</translation>
    </message>
    <message>
        <source>“替换”会先删除表中现有的全部记录，再存入文件中的记录。
确定要替换吗？</source>
        <translation>“替换”会先删除表中现有的全部记录，再存入文件中的记录。
确定要替换吗？</translation>
    </message>
    <message>
        <source>存入</source>
        <translation>存入</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>新增</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>已有</source>
        <translation>已有</translation>
    </message>
    <message>
        <source>「%1」：%2</source>
        <translation>「%1」：%2</translation>
    </message>
    <message>
        <source>无法查对数据库中已有的记录：%1</source>
        <translation>无法查对数据库中已有的记录：%1</translation>
    </message>
    <message>
        <source>选择(&amp;C)…</source>
        <translation>选择(&amp;C)…</translation>
    </message>
    <message>
        <source>不用</source>
        <translation>不用</translation>
    </message>
    <message>
        <source>不用：按列名或列表标题对应</source>
        <translation>不用：按列名或列表标题对应</translation>
    </message>
    <message>
        <source>列对照文件：每行写“文件中的标题 = 列名”，说明其他标题对应哪一列；# 开头的行是注释</source>
        <translation>列对照文件：每行写“文件中的标题 = 列名”，说明其他标题对应哪一列；# 开头的行是注释</translation>
    </message>
    <message>
        <source>列对照文件：</source>
        <translation>列对照文件：</translation>
    </message>
    <message>
        <source>选择列对照文件</source>
        <translation>选择列对照文件</translation>
    </message>
    <message>
        <source>列对照文件 (*.txt *.map *.conf);;所有文件 (*)</source>
        <translation>列对照文件 (*.txt *.map *.conf);;所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>ui::MainFrame</name>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>住房补贴管理</source>
        <translation>住房补贴管理</translation>
    </message>
    <message>
        <source>停止读取（Esc）</source>
        <translation>停止读取（Esc）</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>打开数据库(&amp;O)…</source>
        <translation>打开数据库(&amp;O)…</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>查询(&amp;Q)</source>
        <translation>查询(&amp;Q)</translation>
    </message>
    <message>
        <source>职工基本信息查询(&amp;J)</source>
        <translation>职工基本信息查询(&amp;J)</translation>
    </message>
    <message>
        <source>配偶基本信息查询(&amp;P)</source>
        <translation>配偶基本信息查询(&amp;P)</translation>
    </message>
    <message>
        <source>窗口(&amp;W)</source>
        <translation>窗口(&amp;W)</translation>
    </message>
    <message>
        <source>层叠(&amp;C)</source>
        <translation>层叠(&amp;C)</translation>
    </message>
    <message>
        <source>平铺(&amp;T)</source>
        <translation>平铺(&amp;T)</translation>
    </message>
    <message>
        <source>全部关闭(&amp;A)</source>
        <translation>全部关闭(&amp;A)</translation>
    </message>
    <message>
        <source>恢复默认列宽(&amp;D)</source>
        <translation>恢复默认列宽(&amp;D)</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>关于(&amp;A)</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>住房补贴管理 — 职工与配偶基本信息查询
版本 %1</source>
        <translation>住房补贴管理 — 职工与配偶基本信息查询
版本 %1</translation>
    </message>
    <message>
        <source>打开数据库</source>
        <translation>打开数据库</translation>
    </message>
    <message>
        <source>SQLite 数据库 (*.sqlite *.sqlite3 *.db);;所有文件 (*)</source>
        <translation>SQLite 数据库 (*.sqlite *.sqlite3 *.db);;所有文件 (*)</translation>
    </message>
    <message>
        <source>无法打开数据库 %1。</source>
        <translation>无法打开数据库 %1。</translation>
    </message>
    <message>
        <source>未打开数据库</source>
        <translation>未打开数据库</translation>
    </message>
    <message>
        <source>数据库：%1</source>
        <translation>数据库：%1</translation>
    </message>
    <message>
        <source>已取消：只读取了 %1 行</source>
        <translation>已取消：只读取了 %1 行</translation>
    </message>
    <message>
        <source>行数：%1</source>
        <translation>行数：%1</translation>
    </message>
    <message>
        <source>读取 %v / %m 行</source>
        <translation>读取 %v / %m 行</translation>
    </message>
    <message>
        <source>读取 %1 行</source>
        <translation>读取 %1 行</translation>
    </message>
    <message>
        <source>正在读取：%1 行</source>
        <translation>正在读取：%1 行</translation>
    </message>
    <message>
        <source>导入(&amp;I)…</source>
        <translation>导入(&amp;I)…</translation>
    </message>
    <message>
        <source>从 CSV 文件或 Excel、WPS、LibreOffice 表格导入职工记录</source>
        <translation>从 CSV 文件或 Excel、WPS、LibreOffice 表格导入职工记录</translation>
    </message>
    <message>
        <source>导入记录</source>
        <translation>导入记录</translation>
    </message>
    <message>
        <source>未打开数据库：请先打开数据库，再导入。</source>
        <translation>未打开数据库：请先打开数据库，再导入。</translation>
    </message>
    <message>
        <source>表格与CSV文件 (*.csv *.txt *.xlsx *.ods *.xls);;所有文件 (*)</source>
        <translation>表格与CSV文件 (*.csv *.txt *.xlsx *.ods *.xls);;所有文件 (*)</translation>
    </message>
    <message>
        <source>正在读取查询结果。请等读取结束（或按“取消”）后再导入。</source>
        <translation>正在读取查询结果。请等读取结束（或按“取消”）后再导入。</translation>
    </message>
    <message>
        <source>已导入 %1 条记录。已打开的查询结果是导入以前的，请按“刷新”或“查找”重新检索。</source>
        <translation>已导入 %1 条记录。已打开的查询结果是导入以前的，请按“刷新”或“查找”重新检索。</translation>
    </message>
    <message>
        <source>已导入 %1 条记录，已打开的查询已重新检索。</source>
        <translation>已导入 %1 条记录，已打开的查询已重新检索。</translation>
    </message>
</context>
<context>
    <name>ui::PrintPreview</name>
    <message>
        <source>横向</source>
        <translation>横向</translation>
    </message>
    <message>
        <source>纵向</source>
        <translation>纵向</translation>
    </message>
    <message>
        <source>打印(&amp;P)</source>
        <translation>打印(&amp;P)</translation>
    </message>
    <message>
        <source>导出PDF(&amp;D)</source>
        <translation>导出PDF(&amp;D)</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>纸张</source>
        <translation>纸张</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>导出PDF</source>
        <translation>导出PDF</translation>
    </message>
    <message>
        <source>没有可打印的行。</source>
        <translation>没有可打印的行。</translation>
    </message>
    <message>
        <source>正在打印…</source>
        <translation>正在打印…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>打印</translation>
    </message>
    <message>
        <source>打印机无法开始打印。</source>
        <translation>打印机无法开始打印。</translation>
    </message>
    <message>
        <source>正在导出PDF…</source>
        <translation>正在导出PDF…</translation>
    </message>
    <message>
        <source>没有导出PDF。</source>
        <translation>没有导出PDF。</translation>
    </message>
    <message>
        <source>已导出 %1 页到 %2</source>
        <translation>已导出 %1 页到 %2</translation>
    </message>
    <message>
        <source>适应纸宽</source>
        <translation>适应纸宽</translation>
    </message>
    <message>
        <source>分页</source>
        <translation>分页</translation>
    </message>
    <message>
        <source>适应纸宽：缩小字号、长文本换行，放进纸宽；分页：保持字号，放不下的列接续到下一张，左侧重复分类编号和姓名</source>
        <translation>适应纸宽：缩小字号、长文本换行，放进纸宽；分页：保持字号，放不下的列接续到下一张，左侧重复分类编号和姓名</translation>
    </message>
    <message>
        <source>打印列</source>
        <translation>打印列</translation>
    </message>
    <message>
        <source>版式</source>
        <translation>版式</translation>
    </message>
    <message>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <source>共 %1 张，预览显示前 %2 张；打印和导出PDF包含全部。</source>
        <translation>共 %1 张，预览显示前 %2 张；打印和导出PDF包含全部。</translation>
    </message>
    <message>
        <source>共 %1 张</source>
        <translation>共 %1 张</translation>
    </message>
    <message>
        <source>；每页分 %1 张接续打印</source>
        <translation>；每页分 %1 张接续打印</translation>
    </message>
    <message>
        <source>；字号缩小到 %1 磅</source>
        <translation>；字号缩小到 %1 磅</translation>
    </message>
</context>
<context>
    <name>ui::ServerDialog</name>
    <message>
        <source>连接服务器</source>
        <translation>连接服务器</translation>
    </message>
    <message>
        <source>数据库(&amp;D)：</source>
        <translation>数据库(&amp;D)：</translation>
    </message>
    <message>
        <source>用户(&amp;U)：</source>
        <translation>用户(&amp;U)：</translation>
    </message>
    <message>
        <source>密码(&amp;W)：</source>
        <translation>密码(&amp;W)：</translation>
    </message>
    <message>
        <source>测试连接(&amp;T)</source>
        <translation>测试连接(&amp;T)</translation>
    </message>
    <message>
        <source>连接(&amp;C)</source>
        <translation>连接(&amp;C)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>连接参数有误。</source>
        <translation>连接参数有误。</translation>
    </message>
    <message>
        <source>已连接到服务器，但这个数据库中没有职工基本信息表 %1。</source>
        <translation>已连接到服务器，但这个数据库中没有职工基本信息表 %1。</translation>
    </message>
    <message>
        <source>无法连接服务器。</source>
        <translation>无法连接服务器。</translation>
    </message>
    <message>
        <source>连接成功：服务器可以使用。</source>
        <translation>连接成功：服务器可以使用。</translation>
    </message>
    <message>
        <source>可不填：pg_service.conf 中的服务名</source>
        <translation>可不填：pg_service.conf 中的服务名</translation>
    </message>
    <message>
        <source>不填时使用 ~/.pgpass</source>
        <translation>不填时使用 ~/.pgpass</translation>
    </message>
    <message>
        <source>密码只用于这次连接，程序不保存它。</source>
        <translation>密码只用于这次连接，程序不保存它。</translation>
    </message>
    <message>
        <source>服务(&amp;V)：</source>
        <translation>服务(&amp;V)：</translation>
    </message>
    <message>
        <source>主机(&amp;H)：</source>
        <translation>主机(&amp;H)：</translation>
    </message>
    <message>
        <source>端口(&amp;P)：</source>
        <translation>端口(&amp;P)：</translation>
    </message>
    <message>
        <source>正在连接服务器…</source>
        <translation>正在连接服务器…</translation>
    </message>
    <message>
        <source>没有连接：程序仍使用原来的数据库。</source>
        <translation>没有连接：程序仍使用原来的数据库。</translation>
    </message>
</context>
</TS>
