#!/usr/bin/python3
"""Click to screen in the web panel: how long a press takes from the click in Chromium to the new
screen in the page, next to the link's own floor.

Run after a build, with Debian's chromium, chromium-driver and python3-selenium:
    bench/bench_web_click.py [presses] [--gap MS]
                      (20 presses by default; --gap ends a reply after MS of silence instead of
                      the device's 100 ms; TARN57K_BUILD names another build)

It starts tarn57k-sim and tarn57k-web on free ports of 127.0.0.1 and a headless Chromium on the
operator link, then presses ">" again and again, one press after the other screen, and prints
medians (and the least and most) of:
  click -> DOM      the click event's timeStamp to a MutationObserver's performance.now() when
                    the screen's lines are replaced, both in the page's clock;
  click -> frame    the same click to the first animation frame after that change: the screen
                    is on its way to the display;
  exchange          the time the link itself took for the exchange, from the status line
                    ("84 bytes in 103 ms"): the floor under any front end;
  tarn57k-cli       wall time of `tarn57k-cli -c CONN up`, the plain press of the command line
                    (process start included).
The click is WebDriver's, so the WebDriver round trip is not in the figures: both times are
taken inside the page.
"""

import argparse
import os
import re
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

from harness import Browser, Simulator, WebServer  # noqa: E402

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


def main():
    arguments = argparse.ArgumentParser(description='Click to screen in the web panel.')
    arguments.add_argument('presses', type=int, nargs='?', default=20)
    arguments.add_argument('--gap', type=int, help='end a reply after this many ms of silence')
    options = arguments.parse_args()
    presses = options.presses
    sim = Simulator()
    connection = sim.connection + (f';gap={options.gap}' if options.gap else '')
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
            browser.js(ARM)
            browser.key('>').click()
            result = browser.wait(lambda d: d.execute_script('return window.__result'),
                                  'the screen never changed')
            browser.wait_screen(f'#{count:04d}')
            dom.append(result['dom'] - result['click'])
            frame.append(result['frame'] - result['click'])
            browser.wait(lambda d: browser.status().startswith('ready'), 'a press never ended')
            exchange.append(float(re.search(r'in (\d+) ms', browser.status()).group(1)))
        plain = []
        for _ in range(presses):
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
    finally:
        if browser:
            browser.quit()
        if server:
            server.stop()
        sim.stop()


if __name__ == '__main__':
    main()
