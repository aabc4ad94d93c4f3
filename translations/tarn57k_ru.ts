<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>Cli</name>
    <message>
        <source>--interactive takes no keys; press them in the panel</source>
        <translation>--interactive не принимает клавиш: нажимайте их в панели</translation>
    </message>
    <message>
        <source>--html, --hex and --all print screens; they do not combine with --interactive</source>
        <translation>--html, --hex и --all печатают экраны и не сочетаются с --interactive</translation>
    </message>
    <message>
        <source>--interactive needs a terminal, but standard output is not one</source>
        <translation>для --interactive нужен терминал, а стандартный вывод не является терминалом</translation>
    </message>
    <message>
        <source>--interactive needs a terminal, but standard input is not one</source>
        <translation>для --interactive нужен терминал, а стандартный ввод не является терминалом</translation>
    </message>
    <message>
        <source>--trace with the panel needs standard error sent elsewhere, e.g. 2&gt;trace.log</source>
        <translation>--trace вместе с панелью требует перенаправить стандартный поток ошибок, например 2&gt;trace.log</translation>
    </message>
    <message>
        <source>%1; a stop request ends the tool without a record line</source>
        <translation>%1; запрос остановки завершит программу без строки в журнале обмена</translation>
    </message>
    <message>
        <source>--list-ports lists ports and presses nothing: give it without keys and without -i</source>
        <translation>--list-ports только перечисляет порты и ничего не нажимает: укажите его без клавиш и без -i</translation>
    </message>
    <message numerus="yes">
        <source>--%1 given %n time(s): give it once</source>
        <translation>
            <numerusform>--%1 указан %n раз: укажите его один раз</numerusform>
            <numerusform>--%1 указан %n раза: укажите его один раз</numerusform>
            <numerusform>--%1 указан %n раз: укажите его один раз</numerusform>
        </translation>
    </message>
    <message>
        <source>choose one of --plain, --colour, --html and --hex</source>
        <translation>выберите что-то одно: --plain, --colour, --html или --hex</translation>
    </message>
    <message>
        <source>unknown key &quot;%1&quot;: use %2</source>
        <translation>неизвестная клавиша «%1»: используйте %2</translation>
    </message>
    <message>
        <source>no key given (see --help)</source>
        <translation>не задано ни одной клавиши (см. --help)</translation>
    </message>
    <message>
        <source>%1 (is the simulator running? `scripts/run` starts it)</source>
        <translation>%1 (запущен ли имитатор? Его запускает `scripts/run`)</translation>
    </message>
    <message>
        <source>The front panel (--interactive) shows the connection string on top, the device&apos;s
screen in its colours in a frame, a status line (ready; busy, with the seconds
counting; how the last exchange ended) and a line of key help. Its keys:
</source>
        <translation>Панель (--interactive) показывает сверху строку подключения, в рамке — экран
устройства в его цветах, под ним строку состояния (готово; занято, со счётом
секунд; чем закончился последний обмен) и строку подсказки по клавишам.
Клавиши панели:
</translation>
    </message>
    <message>
        <source>One exchange runs at a time: a key pressed while the device is awaited is
dropped. Colours are 24-bit when COLORTERM is truecolor or 24bit and a
direct-colour terminfo entry exists (TERM itself, or its &quot;-direct&quot; variant such
as xterm-direct from ncurses-term), otherwise the nearest of the terminal&apos;s
palette; none with --plain or when NO_COLOR is set. Printed screens follow
COLORTERM too: 24-bit, or the nearest of the 256-colour palette.

</source>
        <translation>Обмены идут по одному: клавиша, нажатая во время ожидания устройства,
отбрасывается. Цвета 24-битные, если COLORTERM равен truecolor или 24bit и есть
запись terminfo с прямыми цветами (сам TERM или его вариант «-direct», например
xterm-direct из ncurses-term), иначе берутся ближайшие цвета палитры
терминала; цветов нет с --plain или при заданной NO_COLOR. Печатаемые экраны
тоже следуют COLORTERM: 24-битные цвета или ближайшие из 256-цветной палитры.

</translation>
    </message>
    <message>
        <source> or </source>
        <translation> или </translation>
    </message>
    <message>
        <source>Exit codes:
    0  every key got a screen; the panel was quit with q or Esc
    2  bad options, keys or connection string (an unknown item, an
       item without &quot;=&quot;, an empty dev, a port, baud, adr, gap or
       timeout that cannot be right); --interactive without a
       terminal
</source>
        <translation>Коды завершения:
    0  на каждую клавишу пришёл экран; панель закрыта клавишей q или Esc
    2  неверные параметры, клавиши или строка подключения (неизвестный
       элемент, элемент без «=», пустой dev, невозможные порт, baud,
       adr, gap или timeout); --interactive без терминала
</translation>
    </message>
    <message>
        <source>Exit codes:
    0  every key got a screen
    2  bad options, keys or connection string (an unknown item, an
       item without &quot;=&quot;, an empty dev, a port, baud, adr, gap or
       timeout that cannot be right); --interactive, as the panel
       is not on this system
</source>
        <translation>Коды завершения:
    0  на каждую клавишу пришёл экран
    2  неверные параметры, клавиши или строка подключения (неизвестный
       элемент, элемент без «=», пустой dev, невозможные порт, baud,
       adr, gap или timeout); --interactive, так как панели в этой
       системе нет
</translation>
    </message>
    <message>
        <source>    3  no reply: nothing within the time-out, or the device closed
       the connection before its first byte
    4  a damaged reply: its CRC check fails, also when the device
       broke off in the middle of it
    5  the device could not be reached: the serial port did not
       open or refused a setting, the host was not found, the
       connection was refused or failed
</source>
        <translation>    3  нет ответа: за тайм-аут ничего не пришло, или устройство закрыло
       соединение до первого байта
    4  ответ повреждён: он не прошёл проверку CRC, в том числе когда
       устройство оборвало его на середине
    5  устройство недоступно: последовательный порт не открылся или
       отверг настройку, хост не найден, в соединении отказано или
       оно прервалось
</translation>
    </message>
    <message>
        <source>    6  the panel cannot use the terminal: no terminfo entry for
       TERM, or one that cannot move the cursor (TERM=dumb; give
       keys to print screens instead)
</source>
        <translation>    6  панель не может работать с терминалом: для TERM нет записи
       terminfo или она не умеет перемещать курсор (TERM=dumb; чтобы
       напечатать экраны, задайте клавиши)
</translation>
    </message>
    <message>
        <source>    7  the --record file cannot be opened, or a line could not be
       written to it after an exchange that got a screen (after one
       that failed, its own code); the panel says so at once and
       ends with 7 when quit with q or Esc
</source>
        <translation>    7  файл --record не открывается, или строку не удалось записать в
       него после обмена, получившего экран (после неудачного обмена —
       его собственный код); панель сообщает об этом сразу и при
       выходе по q или Esc завершается с кодом 7
</translation>
    </message>
    <message>
        <source>    7  the --record file cannot be opened, or a line could not be
       written to it after an exchange that got a screen (after one
       that failed, its own code)
</source>
        <translation>    7  файл --record не открывается, или строку не удалось записать в
       него после обмена, получившего экран (после неудачного обмена —
       его собственный код)
</translation>
    </message>
    <message>
        <source>Where the device is, as in the window: items key=value separated by &apos;;&apos;, the keys as listed above (name is the device&apos;s name in the record). Default: %1.</source>
        <translation>Где находится устройство, как в окне программы: элементы ключ=значение через &apos;;&apos;, ключи перечислены выше (name — имя устройства в журнале обмена). По умолчанию: %1.</translation>
    </message>
    <message>
        <source>Open the front panel in the terminal: the device&apos;s screen and its keys, until q. Needs a terminal as standard input and output. Takes no keys; combines with -c, --plain, --colour and --trace. Without keys on a terminal this is what tarn57k-cli does anyway.</source>
        <translation>Открыть панель в терминале: экран устройства и его клавиши, до нажатия q. Стандартные ввод и вывод должны быть терминалом. Клавиш не принимает; сочетается с -c, --plain, --colour и --trace. Без клавиш в терминале tarn57k-cli и так делает именно это.</translation>
    </message>
    <message>
        <source>Text without colours (the default when the output is not a terminal)</source>
        <translation>Текст без цветов (по умолчанию, когда вывод идёт не в терминал)</translation>
    </message>
    <message>
        <source>; the panel without colours.</source>
        <translation>; панель без цветов.</translation>
    </message>
    <message>
        <source>Text with ANSI colours even when the output is not a terminal (24-bit when COLORTERM is truecolor or 24bit, else the nearest of the 256-colour palette)</source>
        <translation>Текст с цветами ANSI, даже когда вывод идёт не в терминал (24-битными, если COLORTERM равен truecolor или 24bit, иначе ближайшими из 256-цветной палитры)</translation>
    </message>
    <message>
        <source>; the panel in colours even when NO_COLOR is set.</source>
        <translation>; панель в цвете, даже если задана NO_COLOR.</translation>
    </message>
    <message>
        <source>The page exactly as the window gets it, control characters included; on a terminal they are shown as &quot;?&quot;.</source>
        <translation>Страница в точности такой, какой её получает окно программы, вместе с управляющими символами; в терминале они показаны как «?».</translation>
    </message>
    <message>
        <source>The raw reply, bytes in hex.</source>
        <translation>Ответ как есть: байты в шестнадцатеричном виде.</translation>
    </message>
    <message>
        <source>Print the screen of every key, not only the last, separated by blank lines.</source>
        <translation>Печатать экран после каждой клавиши, а не только после последней, отделяя экраны пустыми строками.</translation>
    </message>
    <message>
        <source>List the serial ports that %1, one a line, fields separated by tabs: the port&apos;s device (what dev= takes), description, manufacturer, serial number, USB vendor id and product id in hex; &quot;-&quot; where unknown. Without ports, says so on standard error and exits with 0.</source>
        <translation>Перечислить последовательные порты, которые %1, по одному в строке, поля через табуляцию: устройство порта (то, что принимает dev=), описание, производитель, серийный номер, идентификаторы производителя и изделия USB в шестнадцатеричном виде; «-», где неизвестно. Если портов нет, сообщает об этом в стандартный поток ошибок и завершается с кодом 0.</translation>
    </message>
    <message>
        <source>Append one line per exchange to &lt;file&gt; (JSON Lines, %1): </source>
        <translation>Дописывать в &lt;file&gt; по строке на каждый обмен (JSON Lines, %1): </translation>
    </message>
    <message>
        <source>the time, the device, the key, the request, each piece of the reply with its time, the outcome and the verdict. tarn57k-sim --replay plays it back</source>
        <translation>время, устройство, клавишу, запрос, каждую часть ответа со временем её прихода, исход и вердикт. tarn57k-sim --replay воспроизводит такой журнал</translation>
    </message>
    <message>
        <source>. Also in the panel.</source>
        <translation>. Работает и в панели.</translation>
    </message>
    <message>
        <source>Trace every exchange on standard error: what is opened, the request, each chunk of the reply with its time, and the verdict</source>
        <translation>Трассировка каждого обмена в стандартный поток ошибок: что открывается, запрос, каждая часть ответа со временем её прихода и вердикт</translation>
    </message>
    <message>
        <source>. With the panel, standard error must go elsewhere (2&gt;trace.log).</source>
        <translation>. С панелью стандартный поток ошибок нужно перенаправить (2&gt;trace.log).</translation>
    </message>
    <message>
        <source>dw, up, ud, &lt;, &gt; or &lt;&gt;</source>
        <translation>dw, up, ud, &lt;, &gt; или &lt;&gt;</translation>
    </message>
    <message>
        <source>Presses the device&apos;s keys in order, one exchange per key, and prints the last screen.
</source>
        <translation>Нажимает клавиши устройства по порядку, по одному обмену на клавишу, и печатает
последний экран.
</translation>
    </message>
    <message>
        <source>Without keys, when standard input and output are both terminals, it opens
the front panel in the terminal instead.
</source>
        <translation>Без клавиш, когда стандартные ввод и вывод — терминалы, вместо этого открывает
панель в терминале.
</translation>
    </message>
    <message>
        <source>Keys: %1.

</source>
        <translation>Клавиши: %1.

</translation>
    </message>
    <message>
        <source>The connection string (-c): items key=value separated by &apos;;&apos;. The keys, with
what a string that leaves one out gets:
</source>
        <translation>Строка подключения (-c): элементы ключ=значение через &apos;;&apos;. Ключи и то, что
получает строка, в которой ключ не указан:
</translation>
    </message>
    <message>
        <source>no serial ports found</source>
        <translation>последовательные порты не найдены</translation>
    </message>
    <message>
        <source>Qt finds</source>
        <translation>находит Qt</translation>
    </message>
    <message>
        <source>  129  ended by SIGHUP (the terminal went away); an exchange under
       way is recorded as interrupted
  130  ended by SIGINT or Ctrl-C, as with SIGHUP
  143  ended by SIGTERM, as with SIGHUP
</source>
        <translation>  129  завершение по SIGHUP (терминал закрыт); идущий обмен
       записывается в журнал обмена как прерванный
  130  завершение по SIGINT или Ctrl-C, как при SIGHUP
  143  завершение по SIGTERM, как при SIGHUP
</translation>
    </message>
    <message>
        <source>cannot use the terminal: %1</source>
        <translation>не удаётся работать с терминалом: %1</translation>
    </message>
    <message>
        <source>Windows names in the registry (SERIALCOMM)</source>
        <translation>Windows перечисляет в реестре (SERIALCOMM)</translation>
    </message>
    <message>
        <source>  130  ended by Ctrl-C or Ctrl-Break, or its console window was
       closed
</source>
        <translation>  130  завершение по Ctrl-C или Ctrl-Break либо закрыто окно
       консоли
</translation>
    </message>
    <message>
        <source>cannot watch the console for Ctrl-C (Windows error %1)</source>
        <translation>не удаётся отслеживать Ctrl-C в консоли (ошибка Windows %1)</translation>
    </message>
    <message>
        <source>the front panel in the terminal is not available on Windows yet: give keys to print screens (see --help)</source>
        <translation>панель в терминале в Windows пока недоступна: задайте клавиши, чтобы напечатать экраны (см. --help)</translation>
    </message>
    <message>
        <source>[key...]</source>
        <translation>[клавиша...]</translation>
    </message>
</context>
<context>
    <name>Connection</name>
    <message>
        <source>%1 and %2</source>
        <translation>%1 и %2</translation>
    </message>
    <message>
        <source>the connection string is empty: name the device with dev=, for example %1</source>
        <translation>строка подключения пуста: укажите устройство в dev=, например %1</translation>
    </message>
    <message>
        <source>%1 holds a control character: retype it</source>
        <translation>в %1 есть управляющий символ: введите заново</translation>
    </message>
    <message>
        <source>item %1 has no &quot;=&quot;: write key=value</source>
        <translation>в элементе %1 нет «=»: пишите ключ=значение</translation>
    </message>
    <message>
        <source>item &quot;%1&quot; has no &quot;=&quot;: write key=value</source>
        <translation>в элементе «%1» нет «=»: пишите ключ=значение</translation>
    </message>
    <message>
        <source>%1 holds a second &quot;=&quot;: a value cannot hold &quot;=&quot; or &quot;;&quot;</source>
        <translation>в %1 второй знак «=»: значение не может содержать «=» или «;»</translation>
    </message>
    <message>
        <source>%1 is not a baud rate: use a positive whole number</source>
        <translation>%1 — не скорость в бодах: укажите целое положительное число</translation>
    </message>
    <message>
        <source>%1 is not a device address: use a whole number from %2 to %3</source>
        <translation>%1 — не адрес устройства: укажите целое число от %2 до %3</translation>
    </message>
    <message>
        <source>%1 is not a silence the link can wait for: use auto or a whole number of milliseconds from %2 to %3</source>
        <translation>%1 — недопустимая пауза: укажите auto или целое число миллисекунд от %2 до %3</translation>
    </message>
    <message>
        <source>%1 is not a time-out the link can wait out: use a whole number of milliseconds from %2 to %3</source>
        <translation>%1 — недопустимый тайм-аут: укажите целое число миллисекунд от %2 до %3</translation>
    </message>
    <message>
        <source>unknown item %1: the items are %2</source>
        <translation>неизвестный элемент %1: допустимы %2</translation>
    </message>
    <message>
        <source>unknown item %1: did you mean %2?</source>
        <translation>неизвестный элемент %1: может быть, имелся в виду %2?</translation>
    </message>
    <message>
        <source>dev= names no device: give a serial port, or host:port for TCP</source>
        <translation>в dev= не указано устройство: укажите последовательный порт или host:port для TCP</translation>
    </message>
    <message>
        <source>dev=%1: %2</source>
        <translation>dev=%1: %2</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>от %1 до %2</translation>
    </message>
    <message>
        <source>%1 to %2 ms</source>
        <translation>от %1 до %2 мс</translation>
    </message>
    <message>
        <source>the first serial port, %1</source>
        <translation>первый последовательный порт, %1</translation>
    </message>
    <message>
        <source>a serial port (%1), or host:port for TCP (an IPv6 address in brackets: [::1]:10001)</source>
        <translation>последовательный порт (%1) или host:port для TCP (адрес IPv6 — в квадратных скобках: [::1]:10001)</translation>
    </message>
    <message>
        <source>the serial port&apos;s baud rate; the line is always 8 data bits, no parity, one stop bit, no flow control</source>
        <translation>скорость последовательного порта в бодах; формат всегда 8 бит данных, без чётности, один стоповый бит, без управления потоком</translation>
    </message>
    <message>
        <source>the device&apos;s address on its bus</source>
        <translation>адрес устройства на шине</translation>
    </message>
    <message>
        <source>the silence that ends a reply: a short one makes each press faster, but one shorter than a pause inside a reply cuts the reply apart; auto ends a reply as soon as it is whole and a moment&apos;s silence follows, else after one silent poll of %1 ms</source>
        <translation>пауза, которая завершает ответ: короткая ускоряет каждое нажатие, но пауза короче перерыва внутри ответа разрывает ответ на части; auto завершает ответ, как только он получен целиком и после него наступила краткая тишина, а иначе — после одного опроса без данных длительностью %1 мс</translation>
    </message>
    <message>
        <source>the time that the host&apos;s look-up, the connection and the reply&apos;s first byte share</source>
        <translation>общее время на поиск адреса хоста, подключение и первый байт ответа</translation>
    </message>
    <message>
        <source>its dev</source>
        <translation>значение dev</translation>
    </message>
    <message>
        <source>the device&apos;s label in the web panel and in the record of exchanges; the window ignores it</source>
        <translation>метка устройства в веб-панели и в журнале обмена; окно её не использует</translation>
    </message>
    <message>
        <source>%1; %2; default: %3</source>
        <translation>%1; %2; по умолчанию: %3</translation>
    </message>
    <message>
        <source>%1; default: %3</source>
        <translation>%1; по умолчанию: %3</translation>
    </message>
    <message>
        <source>no host name</source>
        <translation>нет имени хоста</translation>
    </message>
    <message>
        <source>[%1] is not an IPv6 address</source>
        <translation>[%1] — не адрес IPv6</translation>
    </message>
    <message>
        <source>an IPv6 address in brackets needs &quot;]:&quot; and a port after it</source>
        <translation>после адреса IPv6 в квадратных скобках нужны «]:» и порт</translation>
    </message>
    <message>
        <source>no port: write host:port</source>
        <translation>нет порта: пишите host:port</translation>
    </message>
    <message>
        <source>an IPv6 address goes in brackets: [%1]:%2</source>
        <translation>адрес IPv6 пишется в квадратных скобках: [%1]:%2</translation>
    </message>
    <message>
        <source>more than one &quot;:&quot;: write host:port</source>
        <translation>больше одного «:»: пишите host:port</translation>
    </message>
    <message>
        <source>no host name before the port</source>
        <translation>нет имени хоста перед портом</translation>
    </message>
    <message>
        <source>no port after the host</source>
        <translation>нет порта после имени хоста</translation>
    </message>
    <message>
        <source>port %1 is not a whole number from %2 to 65535</source>
        <translation>порт %1 — не целое число от %2 до 65535</translation>
    </message>
    <message>
        <source>such as %1</source>
        <translation>например, %1</translation>
    </message>
    <message>
        <source>COM1 to COM%1, or %2</source>
        <translation>от COM1 до COM%1 или %2</translation>
    </message>
    <message>
        <source>dev=%1 is not a serial port (%2); for TCP write host:port</source>
        <translation>dev=%1 — не последовательный порт (%2); для TCP пишите host:port</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>%1 or &quot;%2&quot;</source>
        <translation>%1 или «%2»</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Tarn57K</source>
        <translation>Tarn57K</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;Courier New&apos;,&apos;Courier New&apos;; font-size:14pt; font-weight:600; font-style:normal;&quot;&gt;
&lt;p align=&quot;center&quot; style=&quot; margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-family:&apos;Courier New&apos;,&apos;Liberation Mono&apos;;&quot;&gt;&lt;br /&gt;&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;Courier New&apos;,&apos;Courier New&apos;; font-size:14pt; font-weight:600; font-style:normal;&quot;&gt;
&lt;p align=&quot;center&quot; style=&quot; margin-top:12px; margin-bottom:12px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-family:&apos;Courier New&apos;,&apos;Liberation Mono&apos;;&quot;&gt;&lt;br /&gt;&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>&lt;&gt;</source>
        <translation>&lt;&gt;</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>a name other than localhost, or an address not written out</source>
        <translation>имя, отличное от localhost, или адрес, записанный не полностью</translation>
    </message>
    <message>
        <source>an address with a scope id</source>
        <translation>адрес с идентификатором зоны (scope id)</translation>
    </message>
    <message>
        <source>--listen wants an address:port, [ipv6]:port or localhost:port, not &quot;%1&quot; (%2)</source>
        <translation>--listen ожидает адрес:порт, [ipv6]:порт или localhost:порт, а не «%1» (%2)</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>для %1 нужно значение</translation>
    </message>
    <message>
        <source>%1 takes no value</source>
        <translation>%1 не принимает значения</translation>
    </message>
    <message>
        <source>%1 (see --help)</source>
        <translation>%1 (см. --help)</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot; (see --help)</source>
        <translation>лишний аргумент «%1» (см. --help)</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>предупреждение: %1</translation>
    </message>
    <message>
        <source>--%1 needs a file name</source>
        <translation>для --%1 нужно имя файла</translation>
    </message>
</context>
<context>
    <name>Page</name>
    <message>
        <source>connecting…</source>
        <translation>подключение…</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>подключено</translation>
    </message>
    <message>
        <source>connected, view only</source>
        <translation>подключено, только просмотр</translation>
    </message>
    <message>
        <source>open this device alone</source>
        <translation>открыть только это устройство</translation>
    </message>
    <message>
        <source>key %1</source>
        <translation>клавиша %1</translation>
    </message>
    <message>
        <source>key %1 (left)</source>
        <translation>клавиша %1 (влево)</translation>
    </message>
    <message>
        <source>key %1 (right)</source>
        <translation>клавиша %1 (вправо)</translation>
    </message>
    <message>
        <source>view-only link: keys cannot be pressed</source>
        <translation>ссылка только для просмотра: клавиши нажимать нельзя</translation>
    </message>
    <message>
        <source>(key refused: %1)</source>
        <translation>(нажатие отклонено: %1)</translation>
    </message>
    <message>
        <source>new screen on %1: %2</source>
        <translation>новый экран устройства «%1»: %2</translation>
    </message>
    <message>
        <source>the server is away; trying again…</source>
        <translation>сервер недоступен; новая попытка…</translation>
    </message>
    <message>
        <source>too many viewers on this server; trying again…</source>
        <translation>на сервере слишком много зрителей; новая попытка…</translation>
    </message>
    <message>
        <source>This link is no longer valid: ask for a new one.</source>
        <translation>Ссылка больше не действует: попросите новую.</translation>
    </message>
    <message>
        <source>This page needs the link that tarn57k-web printed, with its token after &quot;#&quot;.</source>
        <translation>Эту страницу открывают по ссылке, которую напечатал tarn57k-web, с токеном доступа после «#».</translation>
    </message>
    <message>
        <source>the server is stopping</source>
        <translation>сервер останавливается</translation>
    </message>
    <message>
        <source>waiting for the device</source>
        <translation>ожидание устройства</translation>
    </message>
    <message>
        <source>its line is busy with &quot;%1&quot;</source>
        <translation>линия занята устройством «%1»</translation>
    </message>
    <message>
        <source>key %1 (enter)</source>
        <translation>клавиша %1 (Enter)</translation>
    </message>
    <message>
        <source>a view-only link cannot press keys</source>
        <translation>по ссылке только для просмотра нажимать клавиши нельзя</translation>
    </message>
    <message>
        <source>the press came from another site</source>
        <translation>нажатие пришло с другого сайта</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Использование: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[параметры]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Параметры:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Аргументы:</translation>
    </message>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Показать справку по параметрам командной строки.</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Показать справку, включая параметры Qt.</translation>
    </message>
    <message>
        <source>Displays version information.</source>
        <translation>Показать версию.</translation>
    </message>
</context>
<context>
    <name>Quoting</name>
    <message numerus="yes">
        <source>%1... (%n character(s))</source>
        <translation>
            <numerusform>%1... (%n символ)</numerusform>
            <numerusform>%1... (%n символа)</numerusform>
            <numerusform>%1... (%n символов)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Record</name>
    <message>
        <source>not JSON (%1)</source>
        <translation>не JSON (%1)</translation>
    </message>
    <message>
        <source>not a JSON object</source>
        <translation>не объект JSON</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a version number</source>
        <translation>«%1» — не номер версии</translation>
    </message>
    <message>
        <source>version %1, not %2</source>
        <translation>версия %1, а не %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an ISO 8601 time</source>
        <translation>«%1» — не время в формате ISO 8601</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a string</source>
        <translation>«%1» — не строка</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an address from 0 to 255</source>
        <translation>«%1» — не адрес от 0 до 255</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a key&apos;s word</source>
        <translation>«%1» — не имя клавиши</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not bytes in hex</source>
        <translation>«%1» — не байты в шестнадцатеричной записи</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a list</source>
        <translation>«%1» — не список</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a list of bytes in hex with their times</source>
        <translation>«%1» — не список байтов в шестнадцатеричной записи с временем их прихода</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an outcome&apos;s name</source>
        <translation>«%1» — не название исхода обмена</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not &quot;whole&quot; or &quot;silence&quot;</source>
        <translation>«%1» — не «whole» и не «silence»</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a verdict&apos;s name</source>
        <translation>«%1» — не название вердикта</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number of milliseconds</source>
        <translation>«%1» — не число миллисекунд</translation>
    </message>
    <message>
        <source>%1 is a directory, not a file</source>
        <translation>%1 — каталог, а не файл</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>строка %1: %2</translation>
    </message>
    <message>
        <source>cut off (%1)</source>
        <translation>оборвана (%1)</translation>
    </message>
    <message>
        <source>cannot read a record without a file name</source>
        <translation>нельзя прочитать журнал обмена без имени файла</translation>
    </message>
    <message>
        <source>cannot read the record %1: %2</source>
        <translation>не удаётся прочитать журнал обмена %1: %2</translation>
    </message>
    <message>
        <source>cannot open the record %1: %2</source>
        <translation>не удаётся открыть журнал обмена %1: %2</translation>
    </message>
    <message>
        <source>cannot write the record %1: %2</source>
        <translation>не удаётся записать журнал обмена %1: %2</translation>
    </message>
    <message>
        <source>cannot write the record %1: only %2 of %3 bytes went out</source>
        <translation>не удаётся записать журнал обмена %1: записано байт: %2 из %3</translation>
    </message>
</context>
<context>
    <name>SimOptions</name>
    <message>
        <source>a pseudo-terminal has no address to listen on</source>
        <translation>у псевдотерминала нет адреса для приёма соединений</translation>
    </message>
    <message>
        <source>a silent device sends no reply for them to shape</source>
        <translation>молчащее устройство не отправляет ответов, которые они могли бы изменить</translation>
    </message>
    <message>
        <source>--trickle sends pieces of one byte at its own pace</source>
        <translation>--trickle отправляет ответ по одному байту в собственном темпе</translation>
    </message>
    <message>
        <source>--reply-hex is sent as it is</source>
        <translation>--reply-hex отправляется в точности так, как задан</translation>
    </message>
    <message>
        <source>each makes the whole reply</source>
        <translation>каждый из них задаёт весь ответ целиком</translation>
    </message>
    <message>
        <source>each makes the whole body of the reply</source>
        <translation>каждый из них задаёт всё тело ответа</translation>
    </message>
    <message>
        <source>--valid-prefix makes the reply&apos;s frames and sends them in two pieces</source>
        <translation>--valid-prefix сам составляет кадры ответа и отправляет их в два приёма</translation>
    </message>
    <message>
        <source>--%1 wants a number from %2 to %3, not &quot;%4&quot;</source>
        <translation>--%1 ожидает число от %2 до %3, а не «%4»</translation>
    </message>
    <message>
        <source>--%1 and --%2 cannot be combined: %3</source>
        <translation>--%1 и --%2 нельзя указать вместе: %3</translation>
    </message>
    <message>
        <source>--chunk-pause needs --chunk</source>
        <translation>--chunk-pause указывается только вместе с --chunk</translation>
    </message>
    <message>
        <source>--reply-hex wants pairs of hex digits, not &quot;%1&quot;</source>
        <translation>--reply-hex ожидает пары шестнадцатеричных цифр, а не «%1»</translation>
    </message>
    <message>
        <source>Simulates the device that the Tarn57K panel operates: a menu that the keys &quot;&lt;&quot;, &quot;&gt;&quot; and &quot;&lt;&gt;&quot; move through, with live values, served over %1.</source>
        <translation>Имитирует устройство, которым управляет панель Tarn57K: меню с меняющимися значениями, по которому перемещаются клавишами «&lt;», «&gt;» и «&lt;&gt;»; связь с имитатором — через %1.</translation>
    </message>
    <message>
        <source>Once ready it prints one line with &apos;connect with &quot;&lt;connection string&gt;&quot;&apos;; then one line &quot;request &lt;bytes in hex&gt;&quot; for every key request it answers and one line &quot;ignored &lt;bytes in hex&gt; (&lt;reason&gt;)&quot; for every one it does not: another address, another function code, an unknown key code or a bad CRC.</source>
        <translation>Когда имитатор готов, он выводит строку с «connect with &quot;&lt;строка подключения&gt;&quot;»; затем по строке «request &lt;байты в hex&gt;» на каждый запрос клавиши, на который он отвечает, и по строке «ignored &lt;байты в hex&gt; (&lt;причина&gt;)» на каждый, на который не отвечает: чужой адрес, другой код функции, неизвестный код клавиши или неверный CRC.</translation>
    </message>
    <message>
        <source>Fault options apply to every reply; those that contradict each other are refused.</source>
        <translation>Параметры неисправностей действуют на каждый ответ; противоречащие друг другу параметры отвергаются.</translation>
    </message>
    <message>
        <source>With --replay it answers from a record that tarn57k-cli or tarn57k-web wrote with --record: each key request, whatever its address, gets the next recorded reply to that key, in the pieces and with the pauses recorded; a recorded silence stays silent and a reply that the device cut off ends with the connection closed. Lines that cannot be read and exchanges that never reached the device are skipped, each with a line &quot;warning: line &lt;n&gt;: ...&quot;; a key whose recorded replies are used up gets no answer and a line &quot;replay: no recorded reply left ...&quot;. A record with no exchange to replay is refused.</source>
        <translation>С --replay имитатор отвечает по журналу обмена, который записали tarn57k-cli или tarn57k-web с --record: каждый запрос клавиши, с каким бы адресом он ни пришёл, получает следующий записанный ответ на эту клавишу — теми же частями и с теми же паузами; записанное молчание остаётся молчанием, а ответ, оборванный устройством, заканчивается закрытием соединения. Строки, которые не удаётся прочитать, и обмены, не дошедшие до устройства, пропускаются, и о каждом выводится строка «warning: line &lt;n&gt;: ...»; клавиша, записанные ответы на которую кончились, остаётся без ответа, и выводится строка «replay: no recorded reply left ...». Журнал, в котором нечего воспроизводить, отвергается.</translation>
    </message>
    <message>
        <source>Exit codes:
    0  stopped by %1; after --help or --version
    1  it could not %2
    2  bad options, fault options that contradict each other, or a
       --replay file that cannot be read, holds no exchange that can
       be replayed, or holds several devices and no --device picks one
</source>
        <translation>Коды завершения:
    0  остановлен: %1; после --help или --version
    1  не удалось %2
    2  неверные параметры, противоречащие друг другу параметры
       неисправностей или файл --replay, который не читается, не содержит
       обменов для воспроизведения или содержит несколько устройств,
       а --device не выбирает ни одно из них
</translation>
    </message>
    <message>
        <source>Listen for TCP connections on &lt;host:port&gt;; an IPv6 address goes in brackets, [::1]:10001. Port 0 picks a free port. Default: %1.</source>
        <translation>Принимать TCP-соединения на &lt;host:port&gt;; адрес IPv6 записывается в квадратных скобках: [::1]:10001. Порт 0 выбирает свободный порт. По умолчанию: %1.</translation>
    </message>
    <message>
        <source>The device address, 0 to 255. Default: %1.</source>
        <translation>Адрес устройства, от 0 до 255. По умолчанию: %1.</translation>
    </message>
    <message>
        <source>Log requests but never answer.</source>
        <translation>Выводить запросы, но никогда не отвечать.</translation>
    </message>
    <message>
        <source>Corrupt the CRC of every reply.</source>
        <translation>Портить CRC каждого ответа.</translation>
    </message>
    <message>
        <source>Wait &lt;ms&gt; milliseconds before answering.</source>
        <translation>Ждать &lt;ms&gt; мс перед ответом.</translation>
    </message>
    <message>
        <source>Send replies in pieces of &lt;n&gt; bytes (see --chunk-pause).</source>
        <translation>Отправлять ответы частями по &lt;n&gt; байт (см. --chunk-pause).</translation>
    </message>
    <message>
        <source>Pause &lt;ms&gt; milliseconds between the pieces of --chunk. Default: 0.</source>
        <translation>Пауза в &lt;ms&gt; мс между частями --chunk. По умолчанию: 0.</translation>
    </message>
    <message>
        <source>Send replies byte by byte, &lt;ms&gt; milliseconds apart.</source>
        <translation>Отправлять ответы по одному байту с интервалом &lt;ms&gt; мс.</translation>
    </message>
    <message>
        <source>Answer with replies of exactly &lt;n&gt; bytes, at least 5: the screen repeated, with a valid CRC. The tool takes at most 16383.</source>
        <translation>Отправлять ответы длиной ровно &lt;n&gt; байт, не меньше 5: экран, повторённый нужное число раз, с верным CRC. tarn57k-cli принимает ответ не длиннее 16383 байт.</translation>
    </message>
    <message>
        <source>Answer with a body of &lt;n&gt; attribute codes cycling 1 to 5; 16378 fill the largest reply the tool takes.</source>
        <translation>Отвечать телом из &lt;n&gt; кодов атрибутов, по кругу от 1 до 5; 16378 кодов заполняют самый длинный ответ, который принимает tarn57k-cli.</translation>
    </message>
    <message>
        <source>Answer with a body of &lt;n&gt; spaces.</source>
        <translation>Отвечать телом из &lt;n&gt; пробелов.</translation>
    </message>
    <message>
        <source>Answer every request with exactly these bytes, written in hex (&quot;6162634957&quot;); no CRC is added.</source>
        <translation>Отвечать на каждый запрос ровно этими байтами, записанными в шестнадцатеричном виде («6162634957»); CRC не добавляется.</translation>
    </message>
    <message>
        <source>Answer with a reply whose first part is a whole reply too: the header, the first half of the screen and a valid CRC, then after &lt;ms&gt; milliseconds the rest of the screen and a CRC over all of it.</source>
        <translation>Отвечать ответом, начало которого само является целым ответом: заголовок, первая половина экрана и верный CRC, а через &lt;ms&gt; мс — остаток экрана и CRC по всему ответу.</translation>
    </message>
    <message>
        <source>Answer from the record in &lt;file&gt; (see above) instead of the menu.</source>
        <translation>Отвечать по журналу обмена из &lt;file&gt; (см. выше) вместо меню.</translation>
    </message>
    <message>
        <source>With --replay: play the device of this name in the record. A record of several devices needs it.</source>
        <translation>С --replay: воспроизводить устройство с этим именем из журнала. Обязателен, если в журнале несколько устройств.</translation>
    </message>
    <message>
        <source>Trace the line on standard error: connections, the bytes received, each piece of a reply sent with its time from the request, and hang-ups.</source>
        <translation>Трассировка линии в стандартный поток ошибок: соединения, принятые байты, каждая отправленная часть ответа со временем от запроса и разрывы соединения.</translation>
    </message>
    <message>
        <source>--device needs --replay</source>
        <translation>--device указывается только вместе с --replay</translation>
    </message>
    <message>
        <source>--replay plays the faults that were recorded; it does not take --%1</source>
        <translation>--replay воспроизводит записанные неисправности; --%1 вместе с ним не указывается</translation>
    </message>
    <message>
        <source>SIGINT or SIGTERM</source>
        <translation>сигнал SIGINT или SIGTERM</translation>
    </message>
    <message>
        <source>Be a serial device instead: create a pseudo-terminal and print the name of its serial side.</source>
        <translation>Работать как последовательное устройство: создать псевдотерминал и вывести имя его последовательной стороны.</translation>
    </message>
    <message>
        <source>TCP or a pseudo-terminal</source>
        <translation>TCP или псевдотерминал</translation>
    </message>
    <message>
        <source>listen on the address, create the pseudo-terminal
       or catch the signals</source>
        <translation>начать приём соединений на адресе, создать
       псевдотерминал или перехватить сигналы</translation>
    </message>
    <message>
        <source>Send only the first &lt;n&gt; bytes of a reply, then close the connection (on a pseudo-terminal: stop sending).</source>
        <translation>Отправить только первые &lt;n&gt; байт ответа, затем закрыть соединение (на псевдотерминале — прекратить отправку).</translation>
    </message>
    <message>
        <source>--pty is not available on Windows, which has no pseudo-terminals: serve over TCP with --listen</source>
        <translation>--pty недоступен в Windows, где нет псевдотерминалов: работайте через TCP с --listen</translation>
    </message>
    <message>
        <source>Ctrl-C, Ctrl-Break or closing its console</source>
        <translation>Ctrl-C, Ctrl-Break или закрытие консоли</translation>
    </message>
    <message>
        <source>Be a serial device instead (not on Windows, which has no pseudo-terminals).</source>
        <translation>Работать как последовательное устройство (не в Windows, где нет псевдотерминалов).</translation>
    </message>
    <message>
        <source>TCP</source>
        <translation>TCP</translation>
    </message>
    <message>
        <source>listen on the address or watch its console for
       Ctrl-C</source>
        <translation>начать приём соединений на адресе или следить
       за Ctrl-C в своей консоли</translation>
    </message>
    <message>
        <source>Send only the first &lt;n&gt; bytes of a reply, then close the connection.</source>
        <translation>Отправить только первые &lt;n&gt; байт ответа, затем закрыть соединение.</translation>
    </message>
    <message>
        <source>cannot watch the console for Ctrl-C (Windows error %1)</source>
        <translation>не удаётся следить за Ctrl-C в консоли (ошибка Windows %1)</translation>
    </message>
    <message numerus="yes">
        <source>the record holds %n device(s); choose one with --device: %1</source>
        <translation>
            <numerusform>в журнале %n устройство; выберите одно с помощью --device: %1</numerusform>
            <numerusform>в журнале %n устройства; выберите одно с помощью --device: %1</numerusform>
            <numerusform>в журнале %n устройств; выберите одно с помощью --device: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>the record holds no device &quot;%1&quot;</source>
        <translation>в журнале нет устройства «%1»</translation>
    </message>
    <message>
        <source>the record holds no device &quot;%1&quot;, only %2</source>
        <translation>в журнале нет устройства «%1», есть только %2</translation>
    </message>
    <message>
        <source>%1 holds no exchange that can be replayed</source>
        <translation>в %1 нет ни одного обмена, который можно воспроизвести</translation>
    </message>
    <message numerus="yes">
        <source>%1 holds no exchange that can be replayed (%n line(s) skipped; %2)</source>
        <translation>
            <numerusform>в %1 нет ни одного обмена, который можно воспроизвести (пропущена %n строка; %2)</numerusform>
            <numerusform>в %1 нет ни одного обмена, который можно воспроизвести (пропущены %n строки; %2)</numerusform>
            <numerusform>в %1 нет ни одного обмена, который можно воспроизвести (пропущено %n строк; %2)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SimReplay</name>
    <message>
        <source>the device was not reached, nothing to replay</source>
        <translation>устройство было недоступно, воспроизводить нечего</translation>
    </message>
    <message>
        <source>the device was interrupted before it answered, nothing to replay</source>
        <translation>обмен прервался до ответа устройства, воспроизводить нечего</translation>
    </message>
</context>
<context>
    <name>SimServer</name>
    <message>
        <source>cannot listen on %1: %2</source>
        <translation>не удаётся принимать соединения на %1: %2</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>(key &quot;%1&quot; dropped)</source>
        <translation>(нажатие клавиши «%1» отброшено)</translation>
    </message>
    <message>
        <source>screen {n} s old</source>
        <translation>экран получен {n} с назад</translation>
    </message>
    <message>
        <source>screen {n} min old</source>
        <translation>экран получен {n} мин назад</translation>
    </message>
    <message>
        <source>screen {n} h old</source>
        <translation>экран получен {n} ч назад</translation>
    </message>
    <message>
        <source>no screen yet</source>
        <translation>экрана ещё нет</translation>
    </message>
    <message>
        <source>busy {s} s: &quot;%1&quot; sent, waiting for the device %2</source>
        <translation>занято {s} с: «%1» отправлено, ожидание устройства %2</translation>
    </message>
    <message>
        <source>busy {s} s: &quot;%1&quot; sent, waiting for the device</source>
        <translation>занято {s} с: «%1» отправлено, ожидание устройства</translation>
    </message>
    <message>
        <source>ready: press a key</source>
        <translation>готово: нажмите клавишу</translation>
    </message>
    <message>
        <source>ready; %1</source>
        <translation>готово; %1</translation>
    </message>
    <message>
        <source>ready; last key &quot;%1&quot;: %2</source>
        <translation>готово; последняя клавиша «%1»: %2</translation>
    </message>
</context>
<context>
    <name>TerminalPanel</name>
    <message>
        <source>the terminal type is not known: TERM is not set</source>
        <translation>тип терминала неизвестен: переменная TERM не задана</translation>
    </message>
    <message>
        <source>TERM=%1 cannot move the cursor, which the panel needs; give keys to print screens instead</source>
        <translation>терминал TERM=%1 не умеет перемещать курсор, а панели это нужно; чтобы напечатать экраны, задайте клавиши</translation>
    </message>
    <message>
        <source>no terminfo entry for TERM=%1</source>
        <translation>нет записи terminfo для TERM=%1</translation>
    </message>
    <message>
        <source>press &quot;%1&quot;</source>
        <translation>нажать «%1»</translation>
    </message>
    <message>
        <source>&quot;%1&quot;</source>
        <comment>a key&apos;s label on the key line</comment>
        <translation>«%1»</translation>
    </message>
    <message>
        <source>edit the connection string: Enter takes it, Esc leaves it; it applies from the next press</source>
        <translation>изменить строку подключения: Enter — принять, Esc — оставить прежней; новая строка действует со следующего нажатия</translation>
    </message>
    <message>
        <source>connection</source>
        <translation>подключение</translation>
    </message>
    <message>
        <source>show the keys</source>
        <translation>показать клавиши</translation>
    </message>
    <message>
        <source>keys</source>
        <translation>клавиши</translation>
    </message>
    <message>
        <source>quit</source>
        <translation>выход</translation>
    </message>
    <message>
        <source>quit with exit code 130 (SIGINT)</source>
        <translation>выход с кодом 130 (SIGINT)</translation>
    </message>
    <message>
        <source>terminal %1x%2 too small for the screen (%3): showing what fits</source>
        <translation>терминал %1x%2 мал для экрана (%3): показано то, что поместилось</translation>
    </message>
    <message>
        <source>too small: needs %1</source>
        <translation>мал: нужно %1</translation>
    </message>
    <message>
        <source>needs %1</source>
        <translation>нужно %1</translation>
    </message>
    <message>
        <source>no screen yet: press a key</source>
        <translation>экрана ещё нет: нажмите клавишу</translation>
    </message>
    <message>
        <source>new connection; it applies from the next press</source>
        <translation>новое подключение; оно действует со следующего нажатия</translation>
    </message>
    <message>
        <source>connection: Enter takes it, Esc leaves it unchanged</source>
        <translation>подключение: Enter — принять, Esc — оставить без изменений</translation>
    </message>
    <message>
        <source>One exchange at a time: a key pressed while the device is awaited is dropped, not queued.</source>
        <translation>Обмены идут по одному: клавиша, нажатая во время ожидания устройства, отбрасывается, а не ставится в очередь.</translation>
    </message>
    <message>
        <source>Any key closes this.</source>
        <translation>Любая клавиша закрывает эту справку.</translation>
    </message>
</context>
<context>
    <name>Verdict</name>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation>
            <numerusform>%n байт</numerusform>
            <numerusform>%n байта</numerusform>
            <numerusform>%n байт</numerusform>
        </translation>
    </message>
    <message>
        <source>no exchange yet</source>
        <translation>обмена ещё не было</translation>
    </message>
    <message>
        <source>reply of %1</source>
        <translation>ответ длиной %1</translation>
    </message>
    <message>
        <source>no reply from %1 within %2 s</source>
        <translation>нет ответа от %1 в течение %2 с</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>не удаётся открыть %1: %2</translation>
    </message>
    <message>
        <source>cannot set up %1: %2</source>
        <translation>не удаётся настроить %1: %2</translation>
    </message>
    <message>
        <source>no host name in &quot;%1&quot;</source>
        <translation>в «%1» нет имени хоста</translation>
    </message>
    <message>
        <source>host %1 not found</source>
        <translation>хост %1 не найден</translation>
    </message>
    <message>
        <source>cannot look up host %1: %2</source>
        <translation>не удаётся найти адрес хоста %1: %2</translation>
    </message>
    <message>
        <source>no answer looking up host %1 within %2 s</source>
        <translation>поиск адреса хоста %1 не дал ответа за %2 с</translation>
    </message>
    <message>
        <source>connection to %1 refused</source>
        <translation>в соединении с %1 отказано</translation>
    </message>
    <message>
        <source>cannot connect to %1: %2</source>
        <translation>не удаётся подключиться к %1: %2</translation>
    </message>
    <message>
        <source>no connection to %1 within %2 s</source>
        <translation>не удалось подключиться к %1 за %2 с</translation>
    </message>
    <message>
        <source>exchange interrupted</source>
        <translation>обмен прерван</translation>
    </message>
    <message>
        <source>serial port %1 failed: %2</source>
        <translation>сбой последовательного порта %1: %2</translation>
    </message>
    <message>
        <source>%1 closed the connection</source>
        <translation>%1 закрыл соединение</translation>
    </message>
    <message>
        <source>%1 closed the connection before replying</source>
        <translation>%1 закрыл соединение, не ответив</translation>
    </message>
    <message>
        <source>%1 closed the connection after %2 of the reply</source>
        <translation>%1 закрыл соединение, передав %2 ответа</translation>
    </message>
    <message>
        <source>%1 (the connection string names no adr=, so the request was for address 0)</source>
        <translation>%1 (в строке подключения нет adr=, поэтому запрос был к адресу 0)</translation>
    </message>
    <message>
        <source>%1 in %2 ms</source>
        <translation>%1 за %2 мс</translation>
    </message>
    <message>
        <source>reply of %1 failed its CRC check</source>
        <translation>ответ длиной %1 не прошёл проверку CRC</translation>
    </message>
    <message>
        <source>the far end sent text, not a reply: %1</source>
        <translation>другая сторона прислала текст, а не ответ: %1</translation>
    </message>
    <message>
        <source>reply cut off after %1: %2</source>
        <translation>ответ длиной %1 оборван: %2</translation>
    </message>
    <message numerus="yes">
        <source>reply filled the %n-byte buffer; the rest was not read</source>
        <translation>
            <numerusform>ответ заполнил буфер в %n байт; остальное не прочитано</numerusform>
            <numerusform>ответ заполнил буфер в %n байта; остальное не прочитано</numerusform>
            <numerusform>ответ заполнил буфер в %n байт; остальное не прочитано</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>reply longer than %n byte(s): cut at the end of the buffer, so its CRC check fails</source>
        <translation>
            <numerusform>ответ длиннее %n байта: обрезан по концу буфера, поэтому не проходит проверку CRC</numerusform>
            <numerusform>ответ длиннее %n байтов: обрезан по концу буфера, поэтому не проходит проверку CRC</numerusform>
            <numerusform>ответ длиннее %n байт: обрезан по концу буфера, поэтому не проходит проверку CRC</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 is not a serial port</source>
        <translation>%1 не является последовательным портом</translation>
    </message>
    <message>
        <source>%1 (is your user in the group %2?)</source>
        <translation>%1 (входит ли ваш пользователь в группу %2?)</translation>
    </message>
    <message>
        <source>%1 (only its owner, user %2, may open it)</source>
        <translation>%1 (открыть его может только владелец, пользователь %2)</translation>
    </message>
    <message>
        <source>%1 (only its owner, %2, may open it)</source>
        <translation>%1 (открыть его может только владелец, %2)</translation>
    </message>
    <message>
        <source>%1 is in use by another program</source>
        <translation>%1 занят другой программой</translation>
    </message>
    <message>
        <source>no such port</source>
        <translation>такого порта нет</translation>
    </message>
    <message>
        <source>baud rate %1 refused: %2</source>
        <translation>скорость %1 бод отклонена: %2</translation>
    </message>
    <message>
        <source>no flow control refused: %1</source>
        <translation>отключение управления потоком отклонено: %1</translation>
    </message>
    <message>
        <source>no parity refused: %1</source>
        <translation>режим без чётности отклонён: %1</translation>
    </message>
    <message>
        <source>8 data bits refused: %1</source>
        <translation>режим 8 бит данных отклонён: %1</translation>
    </message>
    <message>
        <source>one stop bit refused: %1</source>
        <translation>один стоповый бит отклонён: %1</translation>
    </message>
</context>
<context>
    <name>WebOptions</name>
    <message>
        <source>serving %1 beyond loopback without TLS: tokens and screens cross the network in the clear (use --tls-cert and --tls-key, or a reverse proxy with TLS)</source>
        <translation>сервер работает на %1 за пределами loopback без TLS: токены доступа и экраны идут по сети открытым текстом (используйте --tls-cert и --tls-key или обратный прокси с TLS)</translation>
    </message>
    <message>
        <source>Exit codes:
    0  stopped by SIGTERM, SIGINT or SIGHUP; links printed
    2  bad options or connection strings
    3  the token file is refused, missing (--print-links) or cannot be made; the tokens cannot be made (no random bytes)
    4  cannot listen, or the TLS certificate or key is not usable
    5  the --record file cannot be opened
</source>
        <translation>Коды завершения:
    0  остановлен сигналом SIGTERM, SIGINT или SIGHUP; ссылки напечатаны
    2  неверные параметры или строки подключения
    3  файл токенов доступа отклонён, отсутствует (--print-links) или не может
       быть создан; токены не могут быть созданы (нет случайных байтов)
    4  не удаётся начать приём подключений, или сертификат либо ключ TLS
       непригоден
    5  не удаётся открыть файл --record
</translation>
    </message>
    <message>
        <source>Serves the devices&apos; screens and keys to browsers: one page per server, every
viewer sees the same screen, one exchange at a time on each line. It prints an
operator link (may press keys) and a view-only link, each with a secret token;
with --token-file it prints none, and --print-links prints them.

The connection string (-c): items key=value separated by &apos;;&apos;. The keys, with
what a string that leaves one out gets:
</source>
        <translation>Показывает экраны и клавиши устройств в браузере: одна страница на сервер, все
зрители видят один и тот же экран, на каждой линии идёт один обмен за раз.
Печатает ссылку оператора (может нажимать клавиши) и ссылку только для
просмотра, каждую со своим секретным токеном доступа; с --token-file не
печатает ни одной, их печатает --print-links.

Строка подключения (-c): элементы ключ=значение, разделённые «;». Ключи и то,
что получает строка, в которой ключа нет:
</translation>
    </message>
    <message>
        <source>The address and port to serve on; port 0 takes a free one, an IPv6 address goes in brackets. Default: %1. Beyond loopback without TLS, tokens and screens cross the network in the clear.</source>
        <translation>Адрес и порт, на которых работает сервер; порт 0 — любой свободный, адрес IPv6 пишется в квадратных скобках. По умолчанию: %1. За пределами loopback без TLS токены доступа и экраны идут по сети открытым текстом.</translation>
    </message>
    <message>
        <source>A name that browsers reach the server by; repeatable. The first names the printed links, else the --listen address.</source>
        <translation>Имя, по которому браузеры обращаются к серверу; можно повторять. Первое имя ставится в печатаемые ссылки, без него — адрес из --listen.</translation>
    </message>
    <message>
        <source>The address users reach this server by through a reverse proxy, such as https://panel.example/boiler/ (absolute, http or https, its path ending in /, no query or fragment): the links are made under it, and its origin and host are accepted as the server&apos;s own, so that the proxy passes Host and Origin through unchanged.</source>
        <translation>Адрес, по которому пользователи обращаются к этому серверу через обратный прокси, например https://panel.example/boiler/ (абсолютный, http или https, путь оканчивается на /, без запроса и фрагмента): ссылки строятся от него, а его источник (origin) и хост сервер принимает как свои, так что прокси передаёт Host и Origin без изменений.</translation>
    </message>
    <message>
        <source>Keep the links&apos; tokens in this file, made with mode 0600 when missing, so that the links outlive a restart; no links are printed, only the command that prints them.</source>
        <translation>Хранить токены доступа ссылок в этом файле (если его нет, он создаётся с правами 0600), чтобы ссылки действовали и после перезапуска; ссылки не печатаются, печатается только команда, которая их выводит.</translation>
    </message>
    <message>
        <source>Print the links of --token-file for the given --listen, --allow-host and --public-url, and exit.</source>
        <translation>Напечатать ссылки из --token-file для заданных --listen, --allow-host и --public-url и завершить работу.</translation>
    </message>
    <message>
        <source>One operator link per name, so that the record tells people apart; repeatable.</source>
        <translation>Отдельная ссылка оператора на каждое имя, чтобы журнал различал людей; можно повторять.</translation>
    </message>
    <message>
        <source>Pages open at once, 1 to %1. Default: %2.</source>
        <translation>Сколько страниц может быть открыто одновременно, от 1 до %1. По умолчанию: %2.</translation>
    </message>
    <message>
        <source>Serve HTTPS with this certificate (PEM), TLS 1.2 and 1.3 only.</source>
        <translation>Работать по HTTPS с этим сертификатом (PEM), только TLS 1.2 и 1.3.</translation>
    </message>
    <message>
        <source>The private key of --tls-cert (PEM).</source>
        <translation>Закрытый ключ сертификата --tls-cert (PEM).</translation>
    </message>
    <message>
        <source>A reverse proxy&apos;s address whose X-Forwarded-For names the client in the record; repeatable.</source>
        <translation>Адрес обратного прокси, по заголовку X-Forwarded-For которого журнал называет клиента; можно повторять.</translation>
    </message>
    <message>
        <source>Append one line per exchange to &lt;file&gt; (JSON Lines, %1), as tarn57k-cli --record does; tarn57k-sim --replay plays it back.</source>
        <translation>Дописывать в &lt;file&gt; по строке на каждый обмен (JSON Lines, %1), как tarn57k-cli --record; tarn57k-sim --replay воспроизводит его.</translation>
    </message>
    <message>
        <source>Trace every exchange on standard error, as tarn57k-cli --trace does.</source>
        <translation>Выводить трассировку каждого обмена в стандартный поток ошибок, как tarn57k-cli --trace.</translation>
    </message>
    <message>
        <source>--max-viewers takes a whole number from 1 to %1, not &quot;%2&quot;</source>
        <translation>--max-viewers принимает целое число от 1 до %1, а не «%2»</translation>
    </message>
    <message>
        <source>--allow-host takes a host name, not &quot;%1&quot;</source>
        <translation>--allow-host принимает имя хоста, а не «%1»</translation>
    </message>
    <message>
        <source>listening on %1 needs --allow-host with the name browsers reach this machine by, or --public-url</source>
        <translation>для работы на %1 нужен --allow-host с именем, по которому браузеры обращаются к этой машине, или --public-url</translation>
    </message>
    <message>
        <source>--trusted-proxy takes an address, not &quot;%1&quot;</source>
        <translation>--trusted-proxy принимает адрес, а не «%1»</translation>
    </message>
    <message>
        <source>--operator takes distinct printable names of up to 64 characters, not &quot;%1&quot;</source>
        <translation>--operator принимает разные печатаемые имена длиной до 64 символов, а не «%1»</translation>
    </message>
    <message>
        <source>--tls-cert and --tls-key go together</source>
        <translation>--tls-cert и --tls-key задаются только вместе</translation>
    </message>
    <message>
        <source>--print-links prints the links of --token-file</source>
        <translation>--print-links печатает ссылки из --token-file, а он не задан</translation>
    </message>
    <message>
        <source>two devices are named &quot;%1&quot;: give each its own name=</source>
        <translation>два устройства названы «%1»: дайте каждому своё name=</translation>
    </message>
    <message>
        <source>--print-links needs the --listen port the server uses, not 0, or --public-url</source>
        <translation>--print-links нужен порт из --listen, на котором работает сервер (не 0), или --public-url</translation>
    </message>
    <message>
        <source>--max-viewers %1 does not fit under the limit of %2 open files: at most %3 (or raise ulimit -n)</source>
        <translation>--max-viewers %1 не умещается в предел %2 открытых файлов: не больше %3 (или поднимите ulimit -n)</translation>
    </message>
    <message>
        <source>One device, as in the window: items key=value separated by &apos;;&apos;, the keys as listed above (name is its label). Repeat for more devices. Default: %1.</source>
        <translation>Одно устройство, как в окне: элементы ключ=значение, разделённые «;», ключи перечислены выше (name — подпись устройства). Для нескольких устройств повторите параметр. По умолчанию: %1.</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>no access</source>
        <translation>нет доступа</translation>
    </message>
    <message>
        <source>not a settings file</source>
        <translation>это не файл настроек</translation>
    </message>
    <message>
        <source>cannot read the saved connections in %1 (%2)</source>
        <translation>не удалось прочитать сохранённые подключения из %1 (%2)</translation>
    </message>
    <message>
        <source>the saved connections in %1 are not all usable</source>
        <translation>не все сохранённые подключения в %1 пригодны</translation>
    </message>
    <message>
        <source>cannot save the connection in %1 (%2)</source>
        <translation>не удалось сохранить подключение в %1 (%2)</translation>
    </message>
    <message>
        <source>unknown option %1 (see tarn57k --help)</source>
        <translation>неизвестный параметр %1 (см. tarn57k --help)</translation>
    </message>
    <message>
        <source>one connection string at most, but %1 arguments were given: quote the string, as in tarn57k &quot;dev=COM3;adr=5&quot;</source>
        <translation>допускается не более одной строки подключения, а задано аргументов: %1; заключите строку в кавычки, например tarn57k &quot;dev=COM3;adr=5&quot;</translation>
    </message>
    <message>
        <source>%1 is not a connection string: %2</source>
        <translation>%1 — не строка подключения: %2</translation>
    </message>
    <message>
        <source>Usage: tarn57k [Qt options] [connection string]
The remote front panel of a device with a text screen and three keys: the
device&apos;s screen in the window, its keys as the buttons &quot;&lt;&quot;, &quot;&gt;&quot; and &quot;&lt;&gt;&quot;
(Left, Right and Return). The line at the top holds the connection string,
read at each press; the status bar says what became of each press.
</source>
        <translation>Использование: tarn57k [параметры Qt] [строка подключения]
Удалённая передняя панель устройства с текстовым экраном и тремя клавишами:
экран устройства показан в окне, а его клавиши — это кнопки «&lt;», «&gt;» и «&lt;&gt;»
(на клавиатуре — стрелки влево и вправо и Enter). Вверху окна — строка
подключения, она читается при каждом нажатии; строка состояния сообщает,
чем закончилось каждое нажатие.
</translation>
    </message>
    <message>
        <source>The window starts on the connection string given, such as
  tarn57k &quot;dev=COM3;adr=5&quot;
which leaves the remembered one alone, so that a shortcut can open one
device; without one, on the last connection string that got a screen, and
the first time on dev=127.0.0.1:10001;adr=127, where tarn57k-sim listens by
default. The last ten that got a screen are kept (in the registry on
Windows, in ~/.config/Tarn57K/tarn57k.conf elsewhere) and offered, with the
serial ports, as the line is typed.
</source>
        <translation>Окно открывается на заданной строке подключения, например
  tarn57k &quot;dev=COM3;adr=5&quot;
и не меняет при этом запомненную, так что ярлык может открывать одно
устройство. Без неё окно открывается на последней строке подключения, по
которой пришёл экран, а в первый раз — на dev=127.0.0.1:10001;adr=127, где
по умолчанию слушает tarn57k-sim. Последние десять строк, по которым пришёл
экран, сохраняются (в Windows — в реестре, в других системах — в файле
~/.config/Tarn57K/tarn57k.conf) и вместе с последовательными портами
предлагаются при вводе строки.
</translation>
    </message>
    <message>
        <source>The connection string: items key=value separated by &apos;;&apos;. The line at the top
skips what it cannot use; the argument is refused (exit code 2) when it holds
an item that cannot be right. The keys:
</source>
        <translation>Строка подключения — это элементы ключ=значение, разделённые «;». Строка
вверху окна пропускает то, что не может использовать; аргумент отвергается
(код завершения 2), если в нём есть элемент, который не может быть верным.
Ключи:
</translation>
    </message>
    <message>
        <source>Options:
  -h, --help     Displays this help, without a display.
  --help-all     The same, as the other programs take it.
  -v, --version  Displays version information, without a display.
</source>
        <translation>Параметры:
  -h, --help     Показать эту справку; дисплей не нужен.
  --help-all     То же, как этот параметр принимают другие программы.
  -v, --version  Показать сведения о версии; дисплей не нужен.
</translation>
    </message>
    <message>
        <source>Qt options, passed to Qt unchanged, among them:
  -platform &lt;name&gt;      the Qt platform plugin: xcb, wayland or offscreen
  -display &lt;display&gt;    the X display to use (with xcb)
  -geometry &lt;geometry&gt;  the window&apos;s size and position (with xcb)
  -style &lt;style&gt;        the widget style, such as Fusion
  -stylesheet &lt;file&gt;    a Qt style sheet for the window
  -reverse              the window laid out right to left
The window grows with the screen&apos;s scaling (Xft.dpi, each monitor&apos;s on
Windows, or QT_SCALE_FACTOR, fractions such as 1.25 included).
</source>
        <translation>Параметры Qt, которые передаются Qt без изменений, в том числе:
  -platform &lt;name&gt;      платформенный модуль Qt: xcb, wayland или offscreen
  -display &lt;display&gt;    дисплей X (с xcb)
  -geometry &lt;geometry&gt;  размер и положение окна (с xcb)
  -style &lt;style&gt;        стиль виджетов, например Fusion
  -stylesheet &lt;file&gt;    таблица стилей Qt для окна
  -reverse              окно с расположением справа налево
Окно масштабируется вместе с экраном компьютера (Xft.dpi, масштаб каждого
монитора в Windows или QT_SCALE_FACTOR, в том числе дробный, например 1.25).
</translation>
    </message>
    <message>
        <source>Exit codes:
    0  the window was closed; after --help or --version
    2  the command line is not one connection string, said in one line
       (on Windows without a console, in a message box too)
  134  Qt could not start its platform, for instance without a
       display: Qt says why on standard error and aborts
</source>
        <translation>Коды завершения:
    0  окно закрыто; после --help или --version
    2  в командной строке не одна строка подключения; причина выводится
       одной строкой (в Windows без консоли — ещё и в окне сообщения)
  134  Qt не удалось запустить свою платформу, например без дисплея: Qt
       сообщает причину в стандартный поток ошибок и аварийно завершается
</translation>
    </message>
</context>
</TS>
