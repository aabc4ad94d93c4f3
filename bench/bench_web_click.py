#!/usr/bin/python3
"""Click to screen in the web panel: how long a press takes from the click in Chromium to the new
screen in the page, next to the link's own floor.

Run after a build, with Debian's chromium, chromium-driver and python3-selenium:
    bench/bench_web_click.py [presses] [--gap default|MS ...]
                      (20 presses by default; TARN57K_BUILD names another build)

It runs three settings in turn unless --gap names others: the default (no gap= item: a reply
ends when it is whole and the grace of 2 ms has passed), gap=5 and gap=100 (the pure silence
rule of 100 ms, what a press without gap= took before a whole reply ended it). For each it starts
tarn57k-sim and tarn57k-web on free ports of 127.0.0.1 and a headless Chromium on the operator
link, then presses ">" again and again, one press after the other screen, and prints medians
(and the least and most) of:
  click -> DOM      the click event's timeStamp to a MutationObserver's performance.now() when
                    the screen's lines are replaced, both in the page's clock;
  click -> frame    the same click to the first animation frame after that change: the screen
                    is on its way to the display;
  exchange          the time the link itself took for the exchange, from the status line
                    ("84 bytes in 103 ms"): the floor under any front end;
  tarn57k-cli       wall time of `tarn57k-cli -c CONN up`, the plain press of the command line
                    (process start included).
  floor          a plain socket's time from connecting to the reply's last byte (after the
                    presses, so as not to move the simulator's press count), plus the silence the
                    link must wait: the grace of 2 ms by default, else the gap.
The click is WebDriver's, so the WebDriver round trip is not in the figures: both times are
taken inside the page. A last table puts the settings side by side, each median with its ratio
to the floor.
"""

import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.environ.get('TARN57K_BUILD', os.path.join(root, 'build'))
os.environ.setdefault('TARN57K_SIM_PATH', os.path.join(build, 'sim', 'tarn57k-sim'))
os.environ.setdefault('TARN57K_WEB_PATH', os.path.join(build, 'web', 'tarn57k-web'))
cli = os.path.join(build, 'cli', 'tarn57k-cli')
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(root, 'tests', 'web', 'browser'))

from harness import Browser, Simulator, WebServer, crc16_modbus  # noqa: E402

# The link's grace over TCP (TcpLine::GraceMs): the silence after a whole reply without gap=.
SPACING_S = 0.15
TCP_GRACE_MS = 2

# Arms the page for one press: the click's time, the change of the screen's lines and the next
# frame, in window.__result once all are known.
ARM = """
const screen = document.querySelector('.screen');
const key = document.querySelector('.key[data-key="up"]');
const result = {};
window.__result = null;
key.addEventListener('click', e => { result.click = e.timeStamp; }, {once: true, capture: true});
const observer = new MutationObserver(() => {
  result.dom = performance.now();
  observer.disconnect();
  requestAnimationFrame(() => { result.frame = performance.now(); window.__result = result; });
});
observer.observe(screen, {childList: true});
"""


def summary(name, values):
    return (f'{name:<14} median {statistics.median(values):7.1f} ms   '
            f'least {min(values):7.1f}   most {max(values):7.1f}   (n={len(values)})')


def gap_setting(text):
    """'default' (no gap= item) as 0, or a gap of 1 ms or more."""
    if text == 'default':
        return 0
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f'{text!r} is neither "default" nor a gap in ms')
    return int(text)


def plain_reply_ms(connection):
    """Milliseconds from connecting a plain socket to the last byte of a whole reply to ">"."""
    host, port = re.search(r'dev=([^;]+):(\d+)', connection).groups()
    request = bytes([127, 0x42, 0x01])
    crc = crc16_modbus(request)
    request += bytes([crc & 0xFF, crc >> 8])
    start = time.perf_counter()
    with socket.create_connection((host, int(port)), timeout=5) as line:
        line.sendall(request)
        reply = b''
        while True:
            piece = line.recv(65536)
            if not piece:
                raise RuntimeError(f'the simulator closed after {len(reply)} bytes')
            reply += piece
            if len(reply) >= 5 and crc16_modbus(reply) == 0:
                return (time.perf_counter() - start) * 1000


def run_setting(presses, gap):
    """One setting's presses; its figures, each a list of ms, and its floor in ms."""
    sim = Simulator()
    connection = sim.connection + (f';gap={gap}' if gap else '')
    server = browser = None
    try:
        server = WebServer([connection])
        browser = Browser(900, 600)
        browser.open(server.operator)
        browser.wait_connected()
        browser.key('>').click()
        browser.wait_screen('#0001')
        dom, frame, exchange = [], [], []
        for count in range(2, presses + 2):
            browser.wait(lambda d: browser.status().startswith('ready'), 'a press never ended')
            # Spaced as a person's presses are: past the link's settling (100 ms) after a reply
            # that ended early, which would otherwise hold the next request back.
            time.sleep(SPACING_S)
            browser.js(ARM)
            browser.key('>').click()
            result = browser.wait(lambda d: d.execute_script('return window.__result'),
                                  'the screen never changed')
            browser.wait_screen(f'#{count:04d}')
            dom.append(result['dom'] - result['click'])
            frame.append(result['frame'] - result['click'])
            browser.wait(lambda d: browser.status().startswith('ready'), 'a press never ended')
            exchange.append(float(re.search(r'in (\d+) ms', browser.status()).group(1)))
        floor = statistics.median(plain_reply_ms(sim.connection) for _ in range(presses))
        floor += gap if gap else TCP_GRACE_MS
        plain = []
        for _ in range(presses):
            time.sleep(SPACING_S)
            start = time.perf_counter()
            subprocess.run([cli, '-c', connection, 'up'], check=True,
                           stdout=subprocess.DEVNULL, timeout=30)
            plain.append((time.perf_counter() - start) * 1000)
        print(f'tarn57k-web click to screen in Chromium, {presses} presses of ">" on the simulator'
              f' ({connection})')
        print(summary('click -> DOM', dom))
        print(summary('click -> frame', frame))
        print(summary('exchange', exchange))
        print(summary('tarn57k-cli', plain))
        print(f'{"floor":<14} {floor:7.2f} ms')
        print()
        return {'dom': dom, 'frame': frame, 'exchange': exchange, 'cli': plain}, floor
    finally:
        if browser:
            browser.quit()
        if server:
            server.stop()
        sim.stop()


def main():
    arguments = argparse.ArgumentParser(description='Click to screen in the web panel.')
    arguments.add_argument('presses', type=int, nargs='?', default=20)
    arguments.add_argument('--gap', type=gap_setting, action='append',
                           help='"default" (no gap= item) or a gap in ms; may be given again; '
                           'default, 5 and 100 unless given')
    options = arguments.parse_args()
    settings = options.gap or [0, 5, 100]
    results = [(gap, *run_setting(options.presses, gap)) for gap in settings]
    load = ' '.join(open('/proc/loadavg').read().split()[:3])
    print(f'Medians of {options.presses} presses; the ratio is to the floor (load average {load})')
    print(f'{"setting":<12} {"floor":>9} {"click -> DOM":>20} {"click -> frame":>20} '
          f'{"exchange":>20} {"tarn57k-cli":>12}')
    for gap, figures, floor in results:
        name = f'gap={gap}' if gap else 'default'
        cells = []
        for key in ('dom', 'frame', 'exchange'):
            median = statistics.median(figures[key])
            cells.append(f'{median:7.1f} ms {median / floor:6.2f}x')
        print(f'{name:<12} {floor:6.2f} ms {cells[0]:>20} {cells[1]:>20} {cells[2]:>20} '
              f'{statistics.median(figures["cli"]):9.1f} ms')


if __name__ == '__main__':
    main()
