"""The web panel's page in a real Chromium against the real tarn57k-web and device simulator.

Run from this folder with Debian's Python (it has python3-selenium), e.g.
  TARN57K_SIM_PATH=build/sim/tarn57k-sim TARN57K_WEB_PATH=build/web/tarn57k-web \
      /usr/bin/python3 -m unittest -v test_page
CTest runs each class as one test (label "browser").
"""

import http.server
import json
import os
import re
import tempfile
import threading
import time
import unittest

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from harness import Browser, Simulator, WebServer, screen_reply_hex

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))


def source_text(path):
    with open(os.path.join(SOURCE, path), encoding='utf-8') as file:
        return file.read()


def key_names():
    """The frame library's keyNames, in order, as (label, word): what the page must offer."""
    table = re.search(r'keyNames\[\] = \{(.*?)\};', source_text('panel/keyframe.h'), re.S)
    names = re.findall(r'\{\s*\w+,\s*"([^"]*)",\s*"([^"]*)"\s*\}', table.group(1))
    if not names:
        raise AssertionError('no keyNames found in panel/keyframe.h')
    return names


def last_colour_code():
    """The colour table's last code (render/screencolours.h); codes run from 0 to it."""
    return int(re.search(r'LastColourCode = (\d+);', source_text('render/screencolours.h')).group(1))


class PageTest(unittest.TestCase):
    """One browser for the class; every test starts its own simulators and server."""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def start(self, *sim_options, devices=1):
        sim = Simulator(*sim_options)
        self.addCleanup(sim.stop)
        connections = [sim.connection + (f';name=D{i}' if devices > 1 else '')
                       for i in range(devices)]
        server = WebServer(connections)
        self.addCleanup(server.stop)
        return sim, server

    def web(self, connections, **options):
        server = WebServer(connections, **options)
        self.addCleanup(server.stop)
        return server

    def sim(self, *options):
        sim = Simulator(*options)
        self.addCleanup(sim.stop)
        return sim

    def press_and_wait(self, browser, key, text, device=0):
        browser.key(key, device).click()
        return browser.wait_screen(text, device)

    def computed(self, selector, prop):
        return self.browser.js(
            "return getComputedStyle(document.querySelector(arguments[0]))[arguments[1]]",
            selector, prop)


class Operator(PageTest):
    def test_screen_colours_and_keys(self):
        sim, server = self.start()
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        self.assertIn('no screen yet', b.js("return document.querySelector('.screen').textContent"))

        # The menu moves one item per key, whether clicked or typed; the footer counts presses.
        screen = self.press_and_wait(b, '>', '#0001')
        self.assertIn('Меню', screen)
        self.assertIn('>Температура', screen)
        self.assertIn(' Давление', screen)
        body = b.driver.find_element('tag name', 'body')
        ActionChains(b.driver).send_keys(Keys.ARROW_LEFT).perform()
        self.assertIn('>Давление', b.wait_screen('#0002'))
        ActionChains(b.driver).send_keys(Keys.ARROW_RIGHT).perform()
        self.assertIn('>Температура', b.wait_screen('#0003'))
        # Enter on the window, not on a focused button, is "<>": it opens the item.
        b.js('document.activeElement.blur()')
        body.send_keys(Keys.ENTER)
        screen = b.wait_screen('#0004')
        self.assertEqual(screen.splitlines()[0], 'Температура')
        self.assertIn('град', screen)
        self.assertIn('<> назад', screen)
        self.press_and_wait(b, '<>', '#0005')
        self.assertEqual(sim.requests(), 5)
        self.assertIn('ready; last key "<>"', b.status())
        # The screen's age, in the words the server gives (those of the window too).
        self.assertRegex(b.js("return document.querySelector('.age').textContent"),
                         r'^screen \d+ s old$')

        # Colour codes as classes, with the colours of the window.
        colours = {
            'c1': ('rgb(0, 0, 255)', 'rgb(255, 255, 255)'),   # blue on white: the title
            'c3': ('rgb(0, 143, 0)', 'rgb(255, 255, 255)'),   # green on white: other items
            'c4': ('rgb(0, 143, 0)', 'rgb(239, 239, 239)'),   # green on grey: the chosen item
            'c5': ('rgb(79, 79, 0)', 'rgb(239, 239, 239)'),   # olive on grey: the footer
        }
        for code, (text, background) in colours.items():
            selector = f'.screen .{code}'
            self.assertEqual(self.computed(selector, 'color'), text, code)
            self.assertEqual(self.computed(selector, 'backgroundColor'), background, code)
        self.assertTrue(b.js("return document.querySelector('.screen .c1').textContent"
                             ".startsWith('Меню')"))
        self.assertIn('>Температура',
                      b.js("return document.querySelector('.screen .c4').textContent"))
        # An open item's second line is code 2, blue on light grey.
        self.press_and_wait(b, '<>', '#0006')
        self.assertEqual(self.computed('.screen .c2', 'color'), 'rgb(0, 0, 255)')
        self.assertEqual(self.computed('.screen .c2', 'backgroundColor'), 'rgb(239, 239, 239)')

    def test_keys_and_colour_codes_come_from_the_server(self):
        sim, server = self.start()
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        names = key_names()
        self.assertEqual(b.js("return [...document.querySelectorAll('.key')]"
                              ".map(k => [k.textContent, k.dataset.key])"),
                         [list(name) for name in names])

        # Each button presses its own key: the page asks for its word (at an address relative to
        # its own, here the root), the server presses its label, the device gets one request per
        # click.
        b.js("""
            window.__presses = [];
            const original = window.fetch;
            window.fetch = (url, ...rest) => {
              const asked = new URL(String(url), location.href);
              if (asked.pathname === '/api/press') window.__presses.push(asked.pathname + asked.search);
              return original(url, ...rest);
            };
        """)
        for count, (label, word) in enumerate(names, 1):
            b.key(label).click()
            b.wait_screen(f'#{count:04d}')
            server.wait_for(rf'^\S+ press .* key "{re.escape(label)}": ')
        self.assertEqual(b.js('return window.__presses'),
                         [f'/api/press?device=0&key={word}' for _, word in names])
        for label, _ in names:
            self.assertEqual(server.count(rf'^\S+ press .* key "{re.escape(label)}": '), 1, label)
        self.assertEqual(sim.requests(), len(names))

        # Every colour code the server names has its class in the page's styles, and the class
        # takes effect on a screen's text.
        codes = b.js('return window.tarn57kPanel.colourCodes')
        self.assertEqual(codes, list(range(last_colour_code() + 1)))
        styles = b.js("""
            const rules = {};
            for (const sheet of document.styleSheets)
              for (const rule of sheet.cssRules)
                rules[rule.selectorText] = [rule.style.color, rule.style.backgroundColor];
            const shown = {};
            const screen = document.querySelector('.screen');
            for (const code of arguments[0]) {
              const run = document.createElement('span');
              run.className = 'c' + code;
              screen.appendChild(run);
              const style = getComputedStyle(run);
              shown['.c' + code] = [style.color, style.backgroundColor];
              run.remove();
            }
            return {rules, shown};
        """, codes)
        for code in codes:
            rule = styles['rules'].get(f'.c{code}')
            self.assertIsNotNone(rule, f'no style for colour code {code}')
            self.assertTrue(all(rule), f'colour code {code}: {rule}')
            self.assertEqual(styles['shown'][f'.c{code}'], rule, f'colour code {code}')

    def test_keys_named_and_screens_announced(self):
        sim, server = self.start()
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        labels = b.js("return [...document.querySelectorAll('.key')].map(k => k.getAttribute("
                      "'aria-label') + '|' + k.getAttribute('aria-label').length)")
        self.assertEqual([l.split('|')[0] for l in labels],
                         ['key < (left)', 'key > (right)', 'key <> (enter)'])
        self.assertEqual(b.js("return document.querySelector('.announce')"
                              ".getAttribute('aria-live')"), 'polite')
        self.press_and_wait(b, '>', '#0001')
        announced = b.wait_js("return document.querySelector('.announce').textContent",
                              'no screen was announced')
        self.assertIn('>Температура', announced)
        self.assertIn('#0001', announced)
        self.press_and_wait(b, '>', '#0002')
        b.wait(lambda d: '#0002' in b.js("return document.querySelector('.announce').textContent"),
               'the second screen was not announced')
        self.assertIn('>Часы', b.js("return document.querySelector('.announce').textContent"))
        # The screen itself reads as its text.
        self.assertIn('>Часы', b.js("return document.querySelector('.screen')"
                                    ".getAttribute('aria-label')"))

    def test_two_browsers_see_one_screen(self):
        sim, server = self.start()
        other = Browser()
        self.addCleanup(other.quit)
        for browser in (self.browser, other):
            browser.open(server.operator)
            browser.wait_connected()
        self.press_and_wait(self.browser, '>', '#0001')
        self.assertIn('>Температура', other.wait_screen('#0001'))
        self.press_and_wait(other, '>', '#0002')
        self.assertIn('>Часы', self.browser.wait_screen('#0002'))
        self.assertEqual(self.browser.screen(), other.screen())
        self.assertEqual(sim.requests(), 2)

    def test_markup_from_the_device_stays_text(self):
        body = b'\x01<script>alert(1)</script>\n\x03<img src=x onerror=alert(1)>'
        sim, server = self.start('--reply-hex', screen_reply_hex(body))
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        screen = self.press_and_wait(b, '>', '<img src=x onerror=alert(1)>')
        self.assertEqual(screen, '<script>alert(1)</script>\n<img src=x onerror=alert(1)>')
        self.assertEqual(b.js("return document.querySelectorAll('#devices img, #devices script')"
                              ".length"), 0)
        self.assertEqual(b.js("return document.querySelectorAll('img').length"), 0)
        self.assertEqual(b.js('return window.__dialogs'), [])
        with self.assertRaises(NoAlertPresentException):
            b.driver.switch_to.alert.text
        # Still a working page: the next press paints the same screen again.
        b.key('<').click()
        b.wait_js("return document.querySelector('.status').textContent.includes('ready; last key "
                  "\"<\"')", 'the second press never ended')
        self.assertEqual(b.js('return window.__dialogs'), [])


class Links(PageTest):
    def test_view_only_link(self):
        sim, server = self.start()
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        self.press_and_wait(b, '>', '#0001')

        viewer = Browser()
        self.addCleanup(viewer.quit)
        viewer.open(server.viewer)
        viewer.wait(lambda d: viewer.connection_text() == 'connected, view only',
                    'the view-only page never said so')
        viewer.wait_screen('>Температура')
        self.assertEqual(viewer.js("return [...document.querySelectorAll('.key')]"
                                   ".map(k => k.disabled)"), [True, True, True])
        # Its keyboard presses nothing; the operator's presses reach it.
        ActionChains(viewer.driver).send_keys(Keys.ARROW_RIGHT).perform()
        self.press_and_wait(b, '>', '#0002')
        self.assertIn('>Часы', viewer.wait_screen('#0002'))
        self.assertEqual(sim.requests(), 2)

        # A press forged from the page's own context with the view-only token is refused.
        answer = viewer.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/press?device=0&key=up', {method: 'POST',
                  headers: {Authorization: 'Bearer ' + arguments[0]}})
              .then(r => r.text().then(t => done([r.status, t])), e => done(['error', String(e)]));
        """, server.viewer_token)
        self.assertEqual(answer[0], 403, answer)
        server.wait_for(r'refused .*POST /api/press: a view-only link \(403\)')
        self.assertEqual(sim.requests(), 2)

    def test_missing_and_wrong_tokens(self):
        sim, server = self.start()
        b = self.browser
        wrong = server.operator_token[:-4] + ('AAAA' if not server.operator_token.endswith('AAAA')
                                              else 'BBBB')
        for url in (server.base, server.base + '#', server.base + '#short', server.base + '#' + wrong):
            b.open(url)
            b.wait(lambda d: 'valid' in b.connection_text() or 'needs the link' in
                   b.connection_text(), f'{url}: the page never said the link is not valid')
            self.assertEqual(b.js("return document.querySelectorAll('.screen, .key').length"), 0,
                             url)
        self.assertIn('This link is no longer valid', b.connection_text())
        server.wait_for(r'refused .*: no valid token \(401\)')
        self.assertEqual(sim.requests(), 0)

    def test_another_origin_cannot_press(self):
        sim, server = self.start()

        class Page(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                data = b'<!DOCTYPE html><title>elsewhere</title>'
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        elsewhere = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Page)
        threading.Thread(target=elsewhere.serve_forever, daemon=True).start()
        self.addCleanup(elsewhere.server_close)
        self.addCleanup(elsewhere.shutdown)
        b = self.browser
        b.open(f'http://127.0.0.1:{elsewhere.server_address[1]}/')
        # With the operator token even: a CORS request and a no-cors one.
        results = b.driver.execute_async_script("""
            const [url, token] = arguments, done = arguments[arguments.length - 1];
            const attempt = mode => fetch(url, {method: 'POST', mode,
                headers: {Authorization: 'Bearer ' + token}})
              .then(r => mode + ':' + r.status + ':' + r.type, e => mode + ':error');
            Promise.all([attempt('cors'), attempt('no-cors')]).then(done);
        """, server.base + 'api/press?device=0&key=up', server.operator_token)
        self.assertEqual(results[0], 'cors:error')
        self.assertEqual(results[1], 'no-cors:0:opaque')
        server.wait_for(r'refused .*POST /api/press')
        self.assertEqual(sim.requests(), 0)
        self.assertEqual(server.count(r'^\S+ press '), 0)


# Records, on every change of the page, which devices' status lines say busy: whether each was
# ever busy and whether two ever were at once.
WATCH_BUSY = """
window.__busy = {ever: [], together: 0};
const look = () => {
  const busy = [...document.querySelectorAll('#devices .device .status')]
    .map(s => s.textContent.startsWith('busy'));
  busy.forEach((b, i) => { window.__busy.ever[i] = window.__busy.ever[i] || b; });
  window.__busy.together = Math.max(window.__busy.together, busy.filter(b => b).length);
};
new MutationObserver(look).observe(document.getElementById('devices'),
                                   {childList: true, subtree: true, characterData: true});
"""


class Busy(PageTest):
    def test_press_while_busy_is_dropped(self):
        sim = self.sim('--delay', '1500')
        server = self.web([sim.connection])
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        b.key('>').click()
        b.wait(lambda d: b.status().startswith('busy'), 'the press never made the device busy')
        b.key('<').click()
        b.wait(lambda d: '(key "<" dropped)' in b.status(),
               f'the page never said the press was dropped: {b.status()!r}')
        self.assertEqual(b.status().count('dropped'), 1, b.status())
        self.assertIn('>Температура', b.wait_screen('#0001'))
        b.wait(lambda d: b.status().startswith('ready'), 'the exchange never ended')
        self.assertNotIn('dropped', b.status())
        self.assertEqual(sim.requests(), 1)
        server.wait_for(r'dropped .* key "<": .*waiting for the device')

    def test_one_line_takes_turns(self):
        sim = self.sim('--delay', '1000')
        server = self.web([sim.connection + ';name=first', sim.connection + ';name=second'])
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        self.assertEqual(b.js("return [...document.querySelectorAll('.device .name')]"
                              ".map(n => n.textContent)"), ['first', 'second'])
        b.js(WATCH_BUSY)
        b.key('>', 0).click()
        b.wait(lambda d: b.status(0).startswith('busy'), 'the first device never got busy')
        b.key('>', 1).click()
        b.wait(lambda d: '(key ">" dropped)' in b.status(1),
               f'the second device\'s press was not said to be dropped: {b.status(1)!r}')
        self.assertIn('its line is busy with "first"', b.status(1))
        b.wait_screen('#0001', 0)
        b.wait(lambda d: b.status(0).startswith('ready'), 'the first exchange never ended')
        b.key('<', 1).click()
        self.assertIn('>Давление', b.wait_screen('#0002', 1))
        busy = b.js('return window.__busy')
        self.assertEqual(busy['ever'], [True, True])
        self.assertEqual(busy['together'], 1)
        self.assertEqual(sim.requests(), 2)

    def test_two_lines_side_by_side(self):
        sims = [self.sim('--delay', '1500') for _ in range(2)]
        server = self.web([sims[0].connection + ';name=A', sims[1].connection + ';name=B'])
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        b.js(WATCH_BUSY)
        b.key('>', 0).click()
        b.key('<', 1).click()
        self.assertIn('>Температура', b.wait_screen('#0001', 0))
        self.assertIn('>Настройки', b.wait_screen('#0001', 1))
        self.assertEqual(b.js('return window.__busy.together'), 2)
        self.assertNotIn('dropped', b.status(0) + b.status(1))
        self.assertEqual([s.requests() for s in sims], [1, 1])


class Restart(PageTest):
    def test_comes_back_after_a_restart_and_stops_on_a_new_token(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        tokens = os.path.join(folder.name, 'tokens')
        sim = self.sim()
        first = self.web([sim.connection], token_file=tokens)
        listen = f'127.0.0.1:{first.port}'
        b = self.browser
        b.open(first.operator)
        b.wait_connected()
        self.press_and_wait(b, '>', '#0001')

        first.stop()
        b.wait(lambda d: 'server is away' in b.connection_text(),
               f'the page never said the server is away: {b.connection_text()!r}')
        second = self.web([sim.connection], listen=listen, token_file=tokens)
        self.assertEqual(second.operator, first.operator)
        b.wait_connected()
        self.assertIn('>Часы', self.press_and_wait(b, '>', '#0002'))

        second.stop()
        b.wait(lambda d: 'server is away' in b.connection_text(), 'not away the second time')
        third = self.web([sim.connection], listen=listen,
                         token_file=os.path.join(folder.name, 'new-tokens'))
        self.assertNotEqual(third.operator, first.operator)
        b.wait(lambda d: 'no longer valid' in b.connection_text(),
               f'the page never said the link is no longer valid: {b.connection_text()!r}')
        self.assertEqual(b.js("return [...document.querySelectorAll('.key')]"
                              ".map(k => k.disabled)"), [True, True, True])
        third.wait_for(r'refused .*: no valid token \(401\)')
        refused = third.count(r'refused')
        # Over more than two of the page's retry periods, nothing more is asked.
        time.sleep(5)
        self.assertEqual(third.count(r'refused'), refused)
        self.assertIn('no longer valid', b.connection_text())


def wide_screen_hex(columns):
    """A screen of five lines of exactly columns characters, Cyrillic and all, codes 1 to 5."""
    texts = ['Меню', 'Давление 101.32 кПа', 'Температура +21.4 град', 'Настройки', '#0001']
    body = b'\n'.join(bytes([code]) + (text + ' ' + '0123456789' * 8)[:columns].encode('cp1251')
                      for code, text in enumerate(texts, 1))
    return screen_reply_hex(body)


class Phone(PageTest):
    def setUp(self):
        self.browser.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': 390, 'height': 844, 'deviceScaleFactor': 3, 'mobile': True})
        self.addCleanup(self.browser.driver.execute_cdp_cmd,
                        'Emulation.clearDeviceMetricsOverride', {})

    def show(self, columns):
        sim = self.sim('--reply-hex', wide_screen_hex(columns))
        server = self.web([sim.connection])
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        self.assertEqual(b.js('return innerWidth'), 390)
        b.key('>').click()
        screen = b.wait_screen('Меню')
        self.assertEqual([len(line) for line in screen.splitlines()], [columns] * 5)
        return b.js("""
            const frame = document.querySelector('.frame');
            return {page: document.documentElement.scrollWidth, width: innerWidth,
                    frame: frame.scrollWidth, frameWidth: frame.clientWidth,
                    keys: [...document.querySelectorAll('.key')].map(k => {
                      const r = k.getBoundingClientRect();
                      return [r.width, r.height, r.right];
                    })};
        """)

    def contrasts(self):
        """The page's own text, each piece visible now, as (what, colour, background, ratio,
        large): the colour against the first background behind it that is not transparent, by
        WCAG's relative luminance. The device's screen is left out: its colours are the colour
        table's, which every front end shares."""
        return self.browser.js("""
            const rgba = text => {
              const v = text.match(/[\\d.]+/g).map(Number);
              return v.length === 3 ? [...v, 1] : v;
            };
            const luminance = ([r, g, b]) => {
              const f = c => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
              return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
            };
            const behind = element => {
              for (let e = element; e; e = e.parentElement) {
                const colour = rgba(getComputedStyle(e).backgroundColor);
                if (colour[3] > 0)
                  return colour;
              }
              return [255, 255, 255, 1];
            };
            const found = [];
            for (const element of document.querySelectorAll('body *')) {
              if (element.closest('.screen .line') || element.disabled)
                continue;
              if (![...element.childNodes].some(n => n.nodeType === 3 && n.textContent.trim()))
                continue;
              const style = getComputedStyle(element);
              if (style.visibility !== 'visible' || !element.getClientRects().length)
                continue;
              const [r, g, b, a] = rgba(style.color);
              const back = behind(element);
              const text = [r, g, b].map((c, i) => c * a + back[i] * (1 - a));
              const [light, dark] = [luminance(text), luminance(back)].sort((x, y) => y - x);
              const size = parseFloat(style.fontSize);
              const large = size >= 24 || (Number(style.fontWeight) >= 700 && size >= 18.66);
              found.push([element.className || element.tagName, style.color,
                          'rgb(' + back.slice(0, 3).join(', ') + ')',
                          (light + 0.05) / (dark + 0.05), large]);
            }
            return found;
        """)

    def assert_contrast(self, shown):
        for what, colour, background, ratio, large in shown:
            # WCAG 2 AA: 4.5:1 for text, 3:1 for large text.
            self.assertGreaterEqual(ratio, 3 if large else 4.5,
                                    f'{what}: {colour} on {background} is {ratio:.2f}:1')

    def test_the_page_text_stands_out_as_aa_asks(self):
        sim = self.sim()
        server = self.web([sim.connection])
        b = self.browser
        b.open(server.operator)
        b.wait_connected()
        shown = self.contrasts()
        # Before the first screen: the placeholder, in the grey a placeholder takes.
        self.assertIn('empty', [what for what, *_ in shown])
        self.assert_contrast(shown)
        b.key('>').click()
        b.wait_screen('Меню')
        shown = self.contrasts()
        self.assertTrue({'age', 'status'} <= {what for what, *_ in shown}, shown)
        self.assert_contrast(shown)

    def test_forty_columns_and_the_keys_fit(self):
        sizes = self.show(40)
        self.assertLessEqual(sizes['page'], sizes['width'], sizes)
        self.assertLessEqual(sizes['frame'], sizes['frameWidth'], sizes)
        for width, height, right in sizes['keys']:
            self.assertGreaterEqual(width, 44, sizes)
            self.assertGreaterEqual(height, 44, sizes)
            self.assertLessEqual(right, sizes['width'], sizes)

    def test_a_wider_screen_scrolls_in_its_frame(self):
        sizes = self.show(80)
        self.assertLessEqual(sizes['page'], sizes['width'], sizes)
        self.assertGreater(sizes['frame'], sizes['frameWidth'], sizes)
        scrolled = self.browser.js("""
            const frame = document.querySelector('.frame');
            frame.scrollLeft = 100;
            return [frame.scrollLeft, document.scrollingElement.scrollLeft];
        """)
        self.assertGreater(scrolled[0], 0)
        self.assertEqual(scrolled[1], 0)


if __name__ == '__main__':
    unittest.main()
