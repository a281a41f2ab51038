<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
    <name>tarvel::web::PostPage</name>
    <message>
        <source>Cannot write the post page %1: %2</source>
        <translation>无法写入发帖页面 %1: %2</translation>
    </message>
</context>
</TS>
