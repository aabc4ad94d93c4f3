"""The web page in each viewer's own language: Chromium told Russian gets the page, its keys'
names and the device's status in Russian, while another viewer of the same device told English
reads it in English at the same time. The device's screen is in Latin letters, so that any
Cyrillic on the page comes from Tarn57K. The server's record stays English throughout.

Run from this folder as test_page.py is; CTest runs each class as one test (label "browser").
"""

import re
import unittest

from harness import Browser, Simulator, WebServer, screen_reply_hex

CYRILLIC = re.compile('[А-Яа-яЁё]')
LATIN_WORD = re.compile('[A-Za-z]{2,}')
SCREEN_LINES = ['MAIN MENU', 'Pressure 101.3 kPa', 'Temperature 21.4 C']
SCREEN = b'\n'.join(bytes([code]) + line.encode() for code, line in enumerate(SCREEN_LINES, 1))
# The device's own words, which no language changes.
DEVICE_WORDS = ['Latin'] + SCREEN_LINES


def page_state(browser):
    """What a person reads on the page, by where it stands."""
    return browser.js("""
        const text = selector => [...document.querySelectorAll(selector)].map(e => e.textContent);
        return {lang: document.documentElement.lang,
                connection: document.getElementById('connection').textContent,
                status: text('.device .status'), age: text('.device .age'),
                alone: text('.device a.alone'),
                labels: [...document.querySelectorAll('.key')].map(k => k.getAttribute('aria-label')),
                titles: [...document.querySelectorAll('.key')].map(k => k.title)};
    """)


def own_words(text, device_words=()):
    """text without the device's own words and the keys' names, which stay as they are."""
    for word in device_words:
        text = text.replace(word, '')
    return re.sub(r'<>|<|>', '', text)


class LanguageTest(unittest.TestCase):
    def sim(self, *options):
        sim = Simulator(*options)
        self.addCleanup(sim.stop)
        return sim

    def web(self, connections):
        server = WebServer(connections)
        self.addCleanup(server.stop)
        return server

    def browser(self, languages, width=900, height=700):
        browser = Browser(width, height, languages=languages)
        self.addCleanup(browser.quit)
        return browser

    def wait_russian_connection(self, browser):
        browser.wait(lambda d: browser.connection_text().startswith('подключено'),
                     f'the page never said it is connected: {browser.connection_text()!r}')

    def assert_russian(self, text, what):
        self.assertRegex(text, CYRILLIC, f'{what} is not in Russian: {text!r}')
        self.assertNotRegex(own_words(text, DEVICE_WORDS), LATIN_WORD,
                            f'{what} has English words: {text!r}')


class Russian(LanguageTest):
    def test_page_and_press_in_russian_beside_an_english_viewer(self):
        sim = self.sim('--reply-hex', screen_reply_hex(SCREEN), '--delay', '1500')
        server = self.web([sim.connection + ';name=Latin'])
        ru = self.browser('ru')
        en = self.browser('en-US,en')
        ru.open(server.operator)
        en.open(server.operator)
        self.wait_russian_connection(ru)
        en.wait_connected()

        shown = page_state(ru)
        self.assertEqual(shown['lang'], 'ru')
        self.assertEqual(shown['connection'], 'подключено')
        self.assertEqual(shown['labels'],
                         ['клавиша < (влево)', 'клавиша > (вправо)', 'клавиша <> (Enter)'])
        self.assert_russian(shown['age'][0], 'the age before any screen')
        self.assert_russian(shown['status'][0], 'the status before any press')
        english = page_state(en)
        self.assertEqual(english['lang'], 'en')
        self.assertEqual(english['connection'], 'connected')
        self.assertEqual(english['status'], ['ready: press a key'])
        self.assertEqual(english['age'], ['no screen yet'])

        # A press from the Russian viewer, and a second one while the device is busy.
        ru.key('>').click()
        ru.wait(lambda d: re.search(r'\d,\d', ru.status() or ''),
                f'the busy seconds never came with a decimal comma: {ru.status()!r}')
        self.assert_russian(ru.status(), 'the busy line')
        en.wait(lambda d: en.status().startswith('busy '), f'English viewer: {en.status()!r}')
        self.assertRegex(en.status(), r'^busy \d+\.\d s: ">" sent, waiting for the device')
        ru.key('<').click()
        ru.wait(lambda d: ru.status().count('«<»') == 1,
                f'the dropped press was never said: {ru.status()!r}')
        self.assert_russian(ru.status(), 'the line with a dropped press')
        # The other viewer's busy line says the dropped key in English.
        en.wait(lambda d: '(key "<" dropped)' in en.status(), f'English viewer: {en.status()!r}')

        ru.wait_screen('MAIN MENU')
        ru.wait(lambda d: not re.search(r'\d,\d', ru.status()), 'the exchange never ended')
        self.assert_russian(ru.status(), 'the last press\'s verdict')
        self.assert_russian(page_state(ru)['age'][0], 'the screen\'s age')
        self.assert_russian(ru.js("return document.querySelector('.announce').textContent"),
                            'the new screen\'s announcement')
        en.wait(lambda d: en.status().startswith('ready; last key ">": '),
                f'English viewer: {en.status()!r}')
        self.assertNotRegex(en.status(), CYRILLIC)
        self.assertRegex(page_state(en)['age'][0], r'^screen \d+ s old$')

        # The server's record is for machines: English, whoever pressed.
        server.wait_for(r'dropped .* key "<": \(key "<" dropped\): waiting for the device$')
        self.assertFalse([line for line in server.lines if CYRILLIC.search(line)], server.lines)

    def test_view_only_link_in_russian(self):
        sim = self.sim('--reply-hex', screen_reply_hex(SCREEN))
        server = self.web([sim.connection + ';name=Latin'])
        ru = self.browser('ru-RU,ru;q=0.9,en;q=0.5')
        ru.open(server.viewer)
        ru.wait(lambda d: ru.connection_text() == 'подключено, только просмотр',
                f'view-only page: {ru.connection_text()!r}')
        shown = page_state(ru)
        self.assertEqual(shown['titles'], ['ссылка только для просмотра: клавиши нажимать нельзя'] * 3)

    def test_a_language_we_do_not_ship_gets_english(self):
        sim = self.sim('--reply-hex', screen_reply_hex(SCREEN))
        server = self.web([sim.connection + ';name=Latin'])
        de = self.browser('de-DE,de')
        de.open(server.operator)
        de.wait_connected()
        shown = page_state(de)
        self.assertEqual((shown['lang'], shown['connection'], shown['status'], shown['alone']),
                         ('en', 'connected', ['ready: press a key'], ['open this device alone']))

    def test_a_link_without_its_token_says_so_in_russian(self):
        sim = self.sim()
        server = self.web([sim.connection])
        ru = self.browser('ru')
        ru.open(server.base)
        ru.wait(lambda d: CYRILLIC.search(ru.connection_text()),
                f'the page without a token: {ru.connection_text()!r}')
        self.assertIn('tarn57k-web', ru.connection_text())


class RussianPhone(LanguageTest):
    """A phone 360 pixels wide: the Russian words, longer than the English, are wrapped, never
    cut."""

    def test_nothing_cut(self):
        sim = self.sim('--reply-hex', screen_reply_hex(SCREEN), '--delay', '1500')
        server = self.web([sim.connection + ';name=A device with a long name, first floor',
                           sim.connection + ';name=Second'])
        ru = self.browser('ru')
        ru.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': 360, 'height': 640, 'deviceScaleFactor': 3, 'mobile': True})
        ru.open(server.operator)
        self.wait_russian_connection(ru)
        self.assertEqual(ru.js('return innerWidth'), 360)
        # The longest lines the page shows: a busy line with a dropped press, and the other
        # device's dropped press while the line is busy with the first.
        ru.key('>', 0).click()
        ru.wait(lambda d: re.search(r'\d,\d', ru.status(0)), f'not busy: {ru.status(0)!r}')
        ru.key('<', 0).click()
        ru.key('<', 1).click()
        ru.wait(lambda d: '«<»' in ru.status(0) and '«<»' in ru.status(1),
                f'the dropped presses were never said: {ru.status(0)!r}, {ru.status(1)!r}')
        sizes = ru.js("""
            const cut = [];
            for (const e of document.querySelectorAll(
                     '#connection, .device .name, .device .status, .device .age, .device a.alone'))
              if (e.scrollWidth > e.clientWidth || e.getBoundingClientRect().right > innerWidth)
                cut.push([e.className || e.id, e.textContent, e.scrollWidth, e.clientWidth]);
            return {page: document.documentElement.scrollWidth, width: innerWidth, cut: cut,
                    statusHeights: [...document.querySelectorAll('.device .status')].map(
                      e => e.getBoundingClientRect().height)};
        """)
        self.assertEqual(sizes['cut'], [], sizes)
        self.assertLessEqual(sizes['page'], sizes['width'], sizes)
        # The dropped line is longer than a phone's width: it wraps onto more lines.
        one_line = ru.js("return parseFloat(getComputedStyle(document.querySelector('.age'))"
                         ".fontSize) * 2")
        self.assertGreater(max(sizes['statusHeights']), one_line, sizes)


if __name__ == '__main__':
    unittest.main()
