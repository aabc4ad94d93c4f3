<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Cli</name>
    <message numerus="yes">
        <source>--%1 given %n time(s): give it once</source>
        <translation>
            <numerusform>--%1 given %n time: give it once</numerusform>
            <numerusform>--%1 given %n times: give it once</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Quoting</name>
    <message numerus="yes">
        <source>%1... (%n character(s))</source>
        <translation>
            <numerusform>%1... (%n character)</numerusform>
            <numerusform>%1... (%n characters)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SimOptions</name>
    <message numerus="yes">
        <source>the record holds %n device(s); choose one with --device: %1</source>
        <translation>
            <numerusform>the record holds %n device; choose one with --device: %1</numerusform>
            <numerusform>the record holds %n devices; choose one with --device: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 holds no exchange that can be replayed (%n line(s) skipped; %2)</source>
        <translation>
            <numerusform>%1 holds no exchange that can be replayed (%n line skipped; %2)</numerusform>
            <numerusform>%1 holds no exchange that can be replayed (%n lines skipped; %2)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Verdict</name>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>reply filled the %n-byte buffer; the rest was not read</source>
        <translation>
            <numerusform>reply filled the %n-byte buffer; the rest was not read</numerusform>
            <numerusform>reply filled the %n-byte buffer; the rest was not read</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>reply longer than %n byte(s): cut at the end of the buffer, so its CRC check fails</source>
        <translation>
            <numerusform>reply longer than %n byte: cut at the end of the buffer, so its CRC check fails</numerusform>
            <numerusform>reply longer than %n bytes: cut at the end of the buffer, so its CRC check fails</numerusform>
        </translation>
    </message>
</context>
</TS>
