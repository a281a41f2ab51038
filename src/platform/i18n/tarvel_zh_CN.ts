<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>tarvel::core::DataFolder</name>
    <message>
        <source>Cannot create the data folder %1: %2</source>
        <translation>无法创建数据文件夹 %1: %2</translation>
    </message>
    <message>
        <source>Cannot copy the prefix table into %1: %2</source>
        <translation>无法将号段表复制到 %1: %2</translation>
    </message>
    <message>
        <source>Cannot copy the prefix table %1: %2</source>
        <translation>无法复制号段表 %1: %2</translation>
    </message>
    <message>
        <source>Cannot write the copy of the prefix table in %1: %2</source>
        <translation>无法在 %1 中写入号段表副本: %2</translation>
    </message>
    <message>
        <source>Cannot put the copy of the prefix table in place as %1: %2</source>
        <translation>无法将号段表副本放置为 %1: %2</translation>
    </message>
    <message>
        <source>Cannot bring %1 up to %2: %3</source>
        <translation>无法按 %2 更新 %1: %3</translation>
    </message>
</context>
<context>
    <name>tarvel::core::PrefixTable</name>
    <message>
        <source>the database has no table TMobile</source>
        <translation>数据库中没有 TMobile 表</translation>
    </message>
    <message>
        <source>the table TMobile lacks a column HB, HE, Sec, City or Type: %1</source>
        <translation>TMobile 表缺少 HB、HE、Sec、City 或 Type 列：%1</translation>
    </message>
</context>
<context>
    <name>tarvel::core::SearchSettings</name>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>larger than %1 KiB</source>
        <translation>大于 %1 KiB</translation>
    </message>
    <message>
        <source>not UTF-8 text</source>
        <translation>不是 UTF-8 文本</translation>
    </message>
    <message>
        <source>line %1 is neither [group] nor key=value</source>
        <translation>第 %1 行既不是 [组] 也不是 键=值</translation>
    </message>
</context>
<context>
    <name>tarvel::core::WorkbookText</name>
    <message>
        <source>the archive is damaged: %1</source>
        <translation>压缩包已损坏：%1</translation>
    </message>
    <message>
        <source>the archive lacks the part %1</source>
        <translation>压缩包中缺少部件 %1</translation>
    </message>
    <message>
        <source>the part %1 holds a document type declaration, which no workbook or document needs</source>
        <translation>部件 %1 含有文档类型声明（DTD），工作簿和文档都从不需要它</translation>
    </message>
    <message>
        <source>the part %1 unpacks to more than %2 MiB</source>
        <translation>部件 %1 解压后超过 %2 MiB</translation>
    </message>
    <message>
        <source>the part %1 is not well-formed XML: %2 (line %3)</source>
        <translation>部件 %1 不是格式正确的 XML：%2（第 %3 行）</translation>
    </message>
    <message>
        <source>the workbook holds more than %L1 cells</source>
        <translation>工作簿的单元格超过 %L1 个</translation>
    </message>
    <message>
        <source>a repeated row or cell holds more than %1 MiB of text</source>
        <translation>重复的行或单元格含有超过 %1 MiB 的文字</translation>
    </message>
</context>
<context>
    <name>tarvel::core::FileText</name>
    <message>
        <source>not a text, spreadsheet or document file</source>
        <translation>不是文本、电子表格或文档文件</translation>
    </message>
</context>
<context>
    <name>tarvel::core::XlsText</name>
    <message>
        <source>the compound file is damaged: %1</source>
        <translation>复合文件已损坏：%1</translation>
    </message>
    <message>
        <source>the workbook is damaged: %1</source>
        <translation>工作簿已损坏：%1</translation>
    </message>
    <message>
        <source>the workbook is protected by a password</source>
        <translation>工作簿有密码保护</translation>
    </message>
    <message>
        <source>its stream does not begin with a workbook&apos;s BOF record</source>
        <translation>其数据流不以工作簿的 BOF 记录开头</translation>
    </message>
    <message>
        <source>the stream ends before the workbook&apos;s globals end</source>
        <translation>数据流在工作簿的全局部分结束之前就结束了</translation>
    </message>
    <message>
        <source>the stream ends inside a record</source>
        <translation>数据流在一条记录中间结束</translation>
    </message>
    <message>
        <source>the stream ends inside a sheet</source>
        <translation>数据流在一张工作表中间结束</translation>
    </message>
    <message>
        <source>its sheets overlap</source>
        <translation>其工作表互相重叠</translation>
    </message>
    <message>
        <source>no sheet begins where the workbook says one does (byte %1)</source>
        <translation>工作簿所指的位置（第 %1 字节）没有工作表</translation>
    </message>
    <message>
        <source>the shared strings cannot be read</source>
        <translation>无法读取共享字符串</translation>
    </message>
    <message>
        <source>a shared string runs past the records that hold it</source>
        <translation>一个共享字符串超出了存放它的记录</translation>
    </message>
    <message>
        <source>the shared strings take more than %1 MiB</source>
        <translation>共享字符串超过 %1 MiB</translation>
    </message>
    <message>
        <source>the workbook holds more than %L1 cells</source>
        <translation>工作簿的单元格超过 %L1 个</translation>
    </message>
    <message>
        <source>a text runs past its record</source>
        <translation>一段文字超出了它的记录</translation>
    </message>
    <message>
        <source>a record of type 0x%1 is too short</source>
        <translation>类型为 0x%1 的记录太短</translation>
    </message>
</context>
<context>
    <name>tarvel::platform::Connection</name>
    <message>
        <source>The connection string names no Data Source</source>
        <translation>连接字符串没有指定数据源 (Data Source)</translation>
    </message>
    <message>
        <source>Cannot open the database %1: %2</source>
        <translation>无法打开数据库 %1: %2</translation>
    </message>
</context>
<context>
    <name>tarvel::platform::Paths</name>
    <message>
        <source>Cannot create the temporary folder %1: %2</source>
        <translation>无法创建临时文件夹 %1: %2</translation>
    </message>
    <message>
        <source>The temporary folder %1 is not a private folder of this user</source>
        <translation>临时文件夹 %1 不是当前用户的私有文件夹</translation>
    </message>
</context>
<context>
    <name>tarvel::platform::SkinForm</name>
    <message>
        <source>Menu</source>
        <translation>菜单</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
    </message>
</context>
<context>
    <name>tarvel::platform::TitledPanel</name>
    <message>
        <source>Fold</source>
        <translation>折叠</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>展开</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::lookup::InputFiles</name>
    <message>
        <source>standard input</source>
        <translation>标准输入</translation>
    </message>
    <message>
        <source>a UTF-16 text; its numbers are read with --extract</source>
        <translation>UTF-16 文本,其中的号码须用 --extract 读取</translation>
    </message>
    <message>
        <source>a spreadsheet; its numbers are read with --extract</source>
        <translation>电子表格,其中的号码须用 --extract 读取</translation>
    </message>
    <message>
        <source>a document; its numbers are read with --extract</source>
        <translation>文档,其中的号码须用 --extract 读取</translation>
    </message>
    <message>
        <source>%1; read neither as lines nor with --extract</source>
        <translation>%1,既不能按行读取,也不能用 --extract 读取</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::lookup::LookupCommand</name>
    <message>
        <source>%1 takes a whole number from 1 to 2147483647</source>
        <translation>%1 须为 1 到 2147483647 之间的整数</translation>
    </message>
    <message>
        <source>Looks up the province, city and carrier of Chinese mobile numbers in Tarvel&apos;s prefix database
and writes them as CSV: the header line, then one line per record in input order.</source>
        <translation>在 Tarvel 的号段数据库中查询中国手机号码的省份、城市和运营商，
并以 CSV 格式写出：先写标题行，再按输入顺序每条记录写一行。</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>显示本帮助并退出。</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>显示版本号并退出。</translation>
    </message>
    <message>
        <source>Write the rows to FILE instead of standard output.</source>
        <translation>将结果写入 FILE，而不是标准输出。</translation>
    </message>
    <message>
        <source>Also write the rows&apos; counts by carrier, province and city to FILE, as CSV in the same encoding: the statistics window&apos;s layout.</source>
        <translation>另将结果按运营商、省份和城市统计的行数写入 FILE，
CSV 格式，编码与结果相同，格式同统计窗口。</translation>
    </message>
    <message>
        <source>The prefix database (default: the window&apos;s, myid.mdb beside the program or the per-user copy in $XDG_DATA_HOME/tarvel).</source>
        <translation>号段数据库（默认与窗口程序相同：程序旁的 myid.mdb，
或 $XDG_DATA_HOME/tarvel 中的个人副本）。</translation>
    </message>
    <message>
        <source>Take the 11-digit numbers out of any text, as the clipboard import does, instead of one number per line; a workbook (.xlsx, .xls, .ods) gives those in its cells, a document (.docx, .odt) those in its paragraphs, a UTF-16 text those in its text; any other file holding NUL bytes is refused.</source>
        <translation>像剪贴板导入那样，从任意文本中提取 11 位号码，
而不是每行读取一个号码；工作簿（.xlsx、.xls、.ods）提取其单元格中的号码，
文档（.docx、.odt）提取其段落中的号码，UTF-16 文本提取其文字中的号码；
含 NUL 字节的其他文件一概拒绝。</translation>
    </message>
    <message>
        <source>Look numbers the database lacks up on the search page, one at a time, and store the answers in the database.</source>
        <translation>对数据库中没有的号码逐个在搜索页面上查询，
并将结果存入数据库。</translation>
    </message>
    <message>
        <source>Read and write gbk or utf-8 (default: utf-8 when the locale&apos;s character set is UTF-8, gbk otherwise).</source>
        <translation>以 gbk 或 utf-8 编码读写（默认：区域设置的字符集
为 UTF-8 时用 utf-8，否则用 gbk）。</translation>
    </message>
    <message>
        <source>The same as --encoding utf-8.</source>
        <translation>等同于 --encoding utf-8。</translation>
    </message>
    <message>
        <source>Print no summary on standard error.</source>
        <translation>不在标准错误上输出汇总行。</translation>
    </message>
    <message>
        <source>Files of numbers, one per line; - or none for standard input.</source>
        <translation>号码文件，每行一个号码；为 - 或不指定时读取标准输入。</translation>
    </message>
    <message>
        <source>%1 (see --help)</source>
        <translation>%1（参见 --help）</translation>
    </message>
    <message>
        <source>
Exit status: 0 done; 2 wrong call; 3 database error; 4 input or output error (a full disk
included); 6 one or more web fetches failed (--web), the output is complete; 7 out of memory.
Lines longer than 4 KiB are skipped and counted in the summary.
</source>
        <translation>
退出状态：0 完成；2 调用错误；3 数据库错误；4 输入或输出错误（包括磁盘已满）；
6 有网络查询失败（--web），输出仍然完整；7 内存不足。
超过 4 KiB 的行会被跳过，并计入汇总。
</translation>
    </message>
    <message>
        <source>--output names no file (see --help)</source>
        <translation>--output 未指定文件（参见 --help）</translation>
    </message>
    <message>
        <source>--summary names no file (see --help)</source>
        <translation>--summary 未指定文件（参见 --help）</translation>
    </message>
    <message>
        <source>--db names no file (see --help)</source>
        <translation>--db 未指定文件（参见 --help）</translation>
    </message>
    <message>
        <source>--encoding takes gbk or utf-8, not %1 (see --help)</source>
        <translation>--encoding 只能是 gbk 或 utf-8，不能是 %1（参见 --help）</translation>
    </message>
    <message>
        <source>--utf8 and --encoding gbk contradict each other (see --help)</source>
        <translation>--utf8 与 --encoding gbk 相互矛盾（参见 --help）</translation>
    </message>
    <message>
        <source>no table TMobile: not a prefix database</source>
        <translation>没有 TMobile 表：不是号段数据库</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the parts of the summary line</comment>
        <translation>，</translation>
    </message>
    <message>
        <source>%1 numbers</source>
        <translation>%1 个号码</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>%1 行结果</translation>
    </message>
    <message>
        <source>%1 not found</source>
        <translation>%1 个未找到</translation>
    </message>
    <message>
        <source>%1 without a number prefix</source>
        <translation>%1 个号段不是数字</translation>
    </message>
    <message>
        <source>%1 lines skipped</source>
        <translation>跳过 %1 行</translation>
    </message>
    <message>
        <source>%1 line longer than %2 KiB skipped</source>
        <translation>跳过 %1 个超过 %2 KiB 的长行</translation>
    </message>
    <message>
        <source>%1 lines longer than %2 KiB skipped</source>
        <translation>跳过 %1 个超过 %2 KiB 的长行</translation>
    </message>
    <message>
        <source>%1 learned from the web</source>
        <translation>%1 个经网络查得</translation>
    </message>
    <message>
        <source>%1 without a web answer</source>
        <translation>%1 个网上无结果</translation>
    </message>
    <message>
        <source>%1 web fetch failed</source>
        <translation>%1 次网络查询失败</translation>
    </message>
    <message>
        <source>%1 web fetches failed</source>
        <translation>%1 次网络查询失败</translation>
    </message>
    <message>
        <source>%1 not asked</source>
        <translation>%1 个未查询</translation>
    </message>
    <message>
        <source>could not store %1 web answer: %2</source>
        <translation>%1 个网络查询结果未能存入：%2</translation>
    </message>
    <message>
        <source>could not store %1 web answers: %2</source>
        <translation>%1 个网络查询结果未能存入：%2</translation>
    </message>
    <message>
        <source>%1 web fetch failed, their numbers written as not found: %2</source>
        <translation>%1 次网络查询失败，相应号码按未找到写出：%2</translation>
    </message>
    <message>
        <source>%1 web fetches failed, their numbers written as not found: %2</source>
        <translation>%1 次网络查询失败，相应号码按未找到写出：%2</translation>
    </message>
    <message>
        <source>gave up on the web after %1 fetches in a row without an answer; %2 number not asked, written as not found</source>
        <translation>连续 %1 次网络查询都没有回应，已放弃联网查询；%2 个号码未查询，按未找到写出</translation>
    </message>
    <message>
        <source>gave up on the web after %1 fetches in a row without an answer; %2 numbers not asked, written as not found</source>
        <translation>连续 %1 次网络查询都没有回应，已放弃联网查询；%2 个号码未查询，按未找到写出</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>--search-url takes an http or https address, not %1 (see --help)</source>
        <translation>--search-url 需要 http 或 https 地址，而不是 %1（见 --help）</translation>
    </message>
    <message>
        <source>cannot be read (%1); --web is refused until it can be, or --search-url names the address (see --help)</source>
        <translation>无法读取（%1）；在它可以读取或 --search-url 给出地址之前，拒绝 --web（见 --help）</translation>
    </message>
    <message>
        <source>searchUrl %1 is not an http or https address; asking %2 instead</source>
        <translation>searchUrl %1 不是 http 或 https 地址；改用 %2 查询</translation>
    </message>
    <message>
        <source>The search address the number&apos;s prefix and 0000 are appended to (with --web); an http or https address. Default: searchUrl in [web] of ~/.config/tarvel/tarvel.conf, else https://www.sogou.com/web?query=</source>
        <translation>搜索地址，其后接上号码的前七位和 0000（与 --web 一起用）；须为 http 或 https 地址。默认：~/.config/tarvel/tarvel.conf 中 [web] 的 searchUrl，否则为 https://www.sogou.com/web?query=</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>标准输入</translation>
    </message>
    <message>
        <source>the output %1 is the input %2: writing it would destroy what is read (see --help)</source>
        <translation>输出 %1 就是输入 %2：写入它会毁掉正在读取的内容（参见 --help）</translation>
    </message>
    <message>
        <source>the summary file %1 is the input %2: writing it would destroy what is read (see --help)</source>
        <translation>统计文件 %1 就是输入 %2：写入它会毁掉正在读取的内容（参见 --help）</translation>
    </message>
    <message>
        <source>the summary file %1 is the output %2: one file cannot hold both (see --help)</source>
        <translation>统计文件 %1 就是输出 %2：一个文件无法同时容纳两者（参见 --help）</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::lookup::OutputSink</name>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::lookup::Progress</name>
    <message>
        <source>%1 numbers</source>
        <translation>%1 个号码</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::prefixes::PhoneDat</name>
    <message>
        <source>the record at offset %1 has no terminating zero byte before the index</source>
        <translation>偏移 %1 处的记录在索引之前没有结尾的零字节</translation>
    </message>
    <message>
        <source>the record at offset %1 is not valid UTF-8</source>
        <translation>偏移 %1 处的记录不是有效的 UTF-8</translation>
    </message>
    <message>
        <source>the record at offset %1 is not of the form province|city|postcode|areacode</source>
        <translation>偏移 %1 处的记录不是“省份|城市|邮编|区号”的格式</translation>
    </message>
    <message>
        <source>the record at offset %1 names no province</source>
        <translation>偏移 %1 处的记录没有省份</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>文件是空的</translation>
    </message>
    <message>
        <source>the file is truncated: %1 bytes, shorter than its 8-byte header</source>
        <translation>文件不完整：只有 %1 字节，比 8 字节的文件头还短</translation>
    </message>
    <message>
        <source>the version in the first 4 bytes is not ASCII text</source>
        <translation>前 4 个字节中的版本号不是 ASCII 文本</translation>
    </message>
    <message>
        <source>the index offset %1 lies outside the file (8 to %2)</source>
        <translation>索引偏移 %1 超出文件范围（8 到 %2）</translation>
    </message>
    <message>
        <source>the file is truncated: its index ends in a partial entry of %1 of 9 bytes</source>
        <translation>文件不完整：索引末尾的条目不完整（9 字节中只有 %1 字节）</translation>
    </message>
    <message>
        <source>the index holds no entries</source>
        <translation>索引中没有条目</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): the prefix lies outside 1000000 to 1999999</source>
        <translation>索引条目 %1（号段 %2）：号段不在 1000000 到 1999999 之间</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): out of order after prefix %3</source>
        <translation>索引条目 %1（号段 %2）：排在号段 %3 之后，顺序错误</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): card type %3 outside 1 to 8</source>
        <translation>索引条目 %1（号段 %2）：卡类型 %3 不在 1 到 8 之间</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): record offset %3 lies outside the record area (8 to %4)</source>
        <translation>索引条目 %1（号段 %2）：记录偏移 %3 超出记录区（8 到 %4）</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): record offset %3 does not start a record</source>
        <translation>索引条目 %1（号段 %2）：记录偏移 %3 不在一条记录的开头</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): the province of the record at offset %3 holds a control character</source>
        <translation>索引条目 %1（号段 %2）：偏移 %3 处记录的省份中含有控制字符</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): the province of the record at offset %3 is longer than %4 bytes in GBK</source>
        <translation>索引条目 %1（号段 %2）：偏移 %3 处记录的省份的 GBK 编码超过 %4 字节</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): the city of the record at offset %3 holds a control character</source>
        <translation>索引条目 %1（号段 %2）：偏移 %3 处记录的城市中含有控制字符</translation>
    </message>
    <message>
        <source>index entry %1 (prefix %2): the city of the record at offset %3 is longer than %4 bytes in GBK</source>
        <translation>索引条目 %1（号段 %2）：偏移 %3 处记录的城市的 GBK 编码超过 %4 字节</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::prefixes::PrefixCsv</name>
    <message>
        <source>line %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>the text is neither UTF-8 nor GBK</source>
        <translation>文本既不是 UTF-8 也不是 GBK</translation>
    </message>
    <message>
        <source>the text is not UTF-8, while its byte order mark makes the file UTF-8</source>
        <translation>文本不是 UTF-8，而字节顺序标记表明文件是 UTF-8</translation>
    </message>
    <message>
        <source>the text is not UTF-8, while line %1 made the file UTF-8</source>
        <translation>文本不是 UTF-8，而第 %1 行已确定文件为 UTF-8</translation>
    </message>
    <message>
        <source>the text is UTF-8, while line %1 made the file GBK</source>
        <translation>文本是 UTF-8，而第 %1 行已确定文件为 GBK</translation>
    </message>
    <message>
        <source>the text is not GBK, while line %1 made the file GBK</source>
        <translation>文本不是 GBK，而第 %1 行已确定文件为 GBK</translation>
    </message>
    <message>
        <source>the province holds a control character</source>
        <translation>省份中含有控制字符</translation>
    </message>
    <message>
        <source>the city holds a control character</source>
        <translation>城市中含有控制字符</translation>
    </message>
    <message>
        <source>the province is longer than %1 bytes in GBK</source>
        <translation>省份的 GBK 编码超过 %1 字节</translation>
    </message>
    <message>
        <source>the city is longer than %1 bytes in GBK</source>
        <translation>城市的 GBK 编码超过 %1 字节</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>文件是空的</translation>
    </message>
    <message>
        <source>a quoted field is not closed where it should be</source>
        <translation>带引号的字段没有在应有的位置结束</translation>
    </message>
    <message>
        <source>expected 4 fields prefix,province,city,type, found %1</source>
        <translation>应有 4 个字段（号段,省份,城市,类型），实有 %1 个</translation>
    </message>
    <message>
        <source>the prefix is not 7 digits</source>
        <translation>号段不是 7 位数字</translation>
    </message>
    <message>
        <source>the prefix %1 lies outside 1000000 to 1999999</source>
        <translation>号段 %1 不在 1000000 到 1999999 之间</translation>
    </message>
    <message>
        <source>no province</source>
        <translation>没有省份</translation>
    </message>
    <message>
        <source>the type is neither 1 to 8 nor a carrier name</source>
        <translation>类型既不是 1 到 8，也不是运营商名称</translation>
    </message>
    <message>
        <source>the prefix %1 is given again (first on line %2)</source>
        <translation>号段 %1 重复出现（首次出现在第 %2 行）</translation>
    </message>
    <message>
        <source>the file holds no prefixes</source>
        <translation>文件中没有号段</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::prefixes::PrefixDatabase</name>
    <message>
        <source>cannot open the database</source>
        <translation>无法打开数据库</translation>
    </message>
    <message>
        <source>cannot read the database</source>
        <translation>无法读取数据库</translation>
    </message>
    <message>
        <source>cannot forget the learned records</source>
        <translation>无法删除学到的记录</translation>
    </message>
    <message>
        <source>cannot size the page cache</source>
        <translation>无法设置页缓存大小</translation>
    </message>
    <message>
        <source>cannot keep temporary data in memory</source>
        <translation>无法将临时数据放在内存中</translation>
    </message>
    <message>
        <source>cannot start a transaction</source>
        <translation>无法开始事务</translation>
    </message>
    <message>
        <source>the database failed</source>
        <translation>数据库出错</translation>
    </message>
    <message>
        <source>cannot commit the changes</source>
        <translation>无法提交更改</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::prefixes::PrefixImport</name>
    <message>
        <source>cannot open the file: %1</source>
        <translation>无法打开文件：%1</translation>
    </message>
    <message>
        <source>the file is larger than %1 MiB, the most an import reads</source>
        <translation>文件大于 %1 MiB，超过了导入读取的上限</translation>
    </message>
    <message>
        <source>cannot read the file: %1</source>
        <translation>无法读取文件：%1</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>命名管道（FIFO）</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>字符设备</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>块设备</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>套接字</translation>
    </message>
    <message>
        <source>of another kind</source>
        <translation>其他类型的文件</translation>
    </message>
    <message>
        <source>the file is %1, not a regular file</source>
        <translation>该文件是%1，不是普通文件</translation>
    </message>
    <message>
        <source>prefix %1: the province, as the table writes it, is longer than %2 bytes in GBK</source>
        <translation>号段 %1：省份按号段表的写法，其 GBK 编码超过 %2 字节</translation>
    </message>
    <message>
        <source>prefix %1: the city, as the table writes it, is longer than %2 bytes in GBK</source>
        <translation>号段 %1：城市按号段表的写法，其 GBK 编码超过 %2 字节</translation>
    </message>
</context>
<context>
    <name>tarvel::tools::prefixes::PrefixesCommand</name>
    <message>
        <source>%1; nothing was changed</source>
        <translation>%1；未做任何更改</translation>
    </message>
    <message>
        <source>Merges public prefix data into Tarvel&apos;s prefix table, shows its coverage, or forgets what it
learned from the web.

  import FILE        merge a phone.dat file (or a .csv file: prefix,province,city,type)
  stats              coverage by block 130 to 199 and by carrier type, learned records
  forget PREFIX...   remove the records learned from the web for these seven-digit prefixes
  forget --empty     remove every learned record whose province and type are empty</source>
        <translation>将公开的号段数据合并到 Tarvel 的号段表中，显示号段表的覆盖情况，或忘掉从网上学到的记录。

  import FILE        合并 phone.dat 文件（或 .csv 文件，每行：号段,省份,城市,类型）
  stats              按 130 到 199 各号段块及按运营商类型显示覆盖情况，以及学到的记录数
  forget PREFIX...   删除这些七位号段从网上学到的记录
  forget --empty     删除省份和类型均为空的全部学到的记录</translation>
    </message>
    <message>
        <source>import, stats or forget</source>
        <translation>import、stats 或 forget</translation>
    </message>
    <message>
        <source>With forget: also every learned record whose province and type are empty.</source>
        <translation>与 forget 同用：另删除省份和类型均为空的全部学到的记录。</translation>
    </message>
    <message>
        <source>The prefix database (default: the window&apos;s, myid.mdb beside the program or the per-user copy in $XDG_DATA_HOME/tarvel).</source>
        <translation>号段数据库（默认与窗口程序相同：程序旁的 myid.mdb，
或 $XDG_DATA_HOME/tarvel 中的个人副本）。</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>显示本帮助并退出。</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>显示版本号并退出。</translation>
    </message>
    <message>
        <source>%1 (see --help)</source>
        <translation>%1（参见 --help）</translation>
    </message>
    <message>
        <source>
Exit status: 0 done, 2 wrong call, 3 database error (the table locked by another program
for more than 10 s included), 4 input or output error (a full disk included), 5 malformed
data file or one larger than 64 MiB, 7 out of memory; after 3 to 7 nothing was changed.
</source>
        <translation>
退出状态：0 完成，2 调用错误，3 数据库错误（包括号段表被其他程序锁定超过 10 秒），
4 输入或输出错误（包括磁盘已满），5 数据文件格式错误或大于 64 MiB，7 内存不足；
状态为 3 到 7 时未做任何更改。
</translation>
    </message>
    <message>
        <source>no command given: import FILE, stats or forget (see --help)</source>
        <translation>未指定命令：应为 import FILE、stats 或 forget（参见 --help）</translation>
    </message>
    <message>
        <source>--empty goes with forget only (see --help)</source>
        <translation>--empty 只能与 forget 同用（参见 --help）</translation>
    </message>
    <message>
        <source>forget takes PREFIX... or --empty (see --help)</source>
        <translation>forget 需要 PREFIX... 或 --empty（参见 --help）</translation>
    </message>
    <message>
        <source>%1 is no prefix: forget takes the first seven digits of a number (see --help)</source>
        <translation>%1 不是号段：forget 接受号码的前七位数字（参见 --help）</translation>
    </message>
    <message>
        <source>import takes exactly one FILE (see --help)</source>
        <translation>import 只接受一个 FILE（参见 --help）</translation>
    </message>
    <message>
        <source>stats takes no argument (see --help)</source>
        <translation>stats 不接受参数（参见 --help）</translation>
    </message>
    <message>
        <source>unknown command %1 (see --help)</source>
        <translation>未知命令 %1（参见 --help）</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>内存不足</translation>
    </message>
</context>
<context>
    <name>tarvel::forum::PostPage</name>
    <message>
        <source>Cannot write the post page %1: %2</source>
        <translation>无法写入发帖页面 %1: %2</translation>
    </message>
</context>
</TS>
