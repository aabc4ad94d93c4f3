"""Real peers for the web panel's browser tests: the device simulator, tarn57k-web and a headless
Chromium driven through WebDriver. Everything listens on 127.0.0.1 with ports the system picks.

The programs' paths come from the environment, as CTest passes them:
  TARN57K_SIM_PATH, TARN57K_WEB_PATH            the simulator and the web server (required)
  TARN57K_CHROMIUM, TARN57K_CHROMEDRIVER        default /usr/bin/chromium, /usr/bin/chromedriver
A missing program is an error with its name, never a skipped test.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

# Wide bounds: they only stop a broken run from hanging, they measure nothing.
WAIT_S = 20

CHROMIUM_FLAGS = [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
    '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-default-apps', '--disable-extensions',
]


def program(variable, default=None):
    path = os.environ.get(variable, default)
    if not path:
        raise RuntimeError(f'{variable} is not set: it names the program the browser tests run')
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise RuntimeError(f'{variable}: no program at {path!r}'
                           + (' (install Debian\'s chromium and chromium-driver)'
                              if 'CHROM' in variable else ''))
    return path


def crc16_modbus(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def screen_reply_hex(body):
    """A whole screen reply around body (bytes): header 7F 42 00, body, CRC low byte first."""
    reply = b'\x7f\x42\x00' + body
    crc = crc16_modbus(reply)
    return (reply + bytes([crc & 0xFF, crc >> 8])).hex()


class Process:
    """A program whose output (stdout and stderr together) is kept line by line."""

    def __init__(self, args):
        self.args = args
        self.lines = []
        self._changed = threading.Condition()
        self.popen = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True, encoding='utf-8',
                                      errors='replace')
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.popen.stdout:
            with self._changed:
                self.lines.append(line.rstrip('\n'))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def wait_for(self, pattern, timeout=WAIT_S):
        """The first match of pattern in a line of output, waiting for it."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines:
                    match = regex.search(line)
                    if match:
                        return match
                left = deadline - time.monotonic()
                if left <= 0 or (self.popen.poll() is not None and not self._reader.is_alive()):
                    raise AssertionError(f'{os.path.basename(self.args[0])} never wrote '
                                         f'{pattern!r}; it wrote:\n' + '\n'.join(self.lines))
                self._changed.wait(min(left, 0.2))

    def count(self, pattern):
        regex = re.compile(pattern)
        with self._changed:
            return sum(1 for line in self.lines if regex.search(line))

    def stop(self):
        if self.popen.poll() is None:
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        self._reader.join(5)
        self.popen.stdout.close()
        return self.popen.returncode


class Simulator(Process):
    """tarn57k-sim on a free port; connection is its connection string."""

    def __init__(self, *options):
        super().__init__([program('TARN57K_SIM_PATH'), '--listen', '127.0.0.1:0', *options])
        self.connection = self.wait_for(r'connect with "([^"]+)"').group(1)

    def requests(self):
        return self.count(r'^request ')


class WebServer(Process):
    """tarn57k-web serving connections; its links as operator and viewer, its port as port.
    With token_file the server prints no links: they come from --print-links."""

    def __init__(self, connections, listen='127.0.0.1:0', token_file=None):
        args = [program('TARN57K_WEB_PATH'), '--listen', listen]
        for connection in connections:
            args += ['-c', connection]
        if token_file:
            args += ['--token-file', token_file]
        super().__init__(args)
        self.port = int(self.wait_for(r'start: serving .* on http://127\.0\.0\.1:(\d+)/').group(1))
        self.base = f'http://127.0.0.1:{self.port}/'
        if token_file:
            printed = subprocess.run(
                [program('TARN57K_WEB_PATH'), '--print-links', '--listen',
                 f'127.0.0.1:{self.port}', '--token-file', token_file],
                check=True, capture_output=True, text=True, timeout=WAIT_S).stdout
            links = printed.splitlines()
        else:
            self.wait_for(r'^view-only: ')
            links = self.lines
        self.operator = next(re.match(r'operator: (\S+)', l).group(1)
                             for l in links if l.startswith('operator: '))
        self.viewer = next(re.match(r'view-only: (\S+)', l).group(1)
                           for l in links if l.startswith('view-only: '))
        self.viewer_token = self.viewer.split('#', 1)[1]
        self.operator_token = self.operator.split('#', 1)[1]


# Run in every document before its own scripts: alert() and its kin are recorded, not shown.
RECORD_DIALOGS = """
window.__dialogs = [];
for (const name of ['alert', 'confirm', 'prompt'])
  window[name] = (...args) => { window.__dialogs.push(name + ':' + args.join(' ')); };
"""


class Browser:
    """One headless Chromium with a fresh profile, through chromedriver; flags are added to its
    command line. languages (e.g. 'ru' or 'en-US,en') are the viewer's, as its Accept-Language
    and navigator.languages give them; None leaves Chromium's own."""

    def __init__(self, width=900, height=700, flags=(), languages=None):
        chromium = program('TARN57K_CHROMIUM', '/usr/bin/chromium')
        driver = program('TARN57K_CHROMEDRIVER', '/usr/bin/chromedriver')
        self.profile = tempfile.mkdtemp(prefix='tarn57k-chromium-')
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in CHROMIUM_FLAGS + list(flags) + [f'--user-data-dir={self.profile}',
                                                    f'--window-size={width},{height}']:
            options.add_argument(flag)
        if languages:
            options.add_argument(f'--lang={languages.split(",")[0]}')
            options.add_experimental_option('prefs', {'intl.accept_languages': languages})
        # Dialogs stay open for the test to see, rather than being dismissed by the driver.
        options.set_capability('unhandledPromptBehavior', 'ignore')
        try:
            self.driver = webdriver.Chrome(service=Service(executable_path=driver),
                                           options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        self.driver.set_script_timeout(WAIT_S)
        self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                    {'source': RECORD_DIALOGS})

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url):
        # A new fragment alone would not load the page again.
        self.driver.get('about:blank')
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, condition, message, timeout=WAIT_S):
        """Waits until condition(driver) is true and returns its value."""
        return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(condition, message)

    def wait_js(self, script, message, *args, timeout=WAIT_S):
        return self.wait(lambda d: d.execute_script(script, *args), message, timeout)

    def connection_text(self):
        return self.js("return document.getElementById('connection').textContent")

    def screen(self, device=0):
        """The device's screen as text, one line per line, or None without a card."""
        return self.js("""
            const card = document.querySelectorAll('#devices .device')[arguments[0]];
            if (!card) return null;
            return [...card.querySelectorAll('.screen .line')].map(l => l.textContent).join('\\n');
        """, device)

    def status(self, device=0):
        return self.js("""
            const card = document.querySelectorAll('#devices .device')[arguments[0]];
            return card ? card.querySelector('.status').textContent : null;
        """, device)

    def wait_screen(self, text, device=0, timeout=WAIT_S):
        """Waits for a screen holding text; returns the screen."""
        return self.wait(lambda d: (self.screen(device) or '') if text in (self.screen(device) or '')
                         else False,
                         f'device {device} never showed {text!r}; it shows {self.screen(device)!r}',
                         timeout)

    def wait_connected(self):
        self.wait(lambda d: self.connection_text().startswith('connected'),
                  'the page never said it is connected')

    def key(self, label, device=0):
        """A key button by the label it shows: '<', '>' or '<>'."""
        cards = self.driver.find_elements('css selector', '#devices .device')
        buttons = [b for b in cards[device].find_elements('css selector', '.key')
                   if b.get_attribute('textContent') == label]
        if len(buttons) != 1:
            raise AssertionError(f'device {device} has {len(buttons)} keys labelled {label!r}')
        return buttons[0]
