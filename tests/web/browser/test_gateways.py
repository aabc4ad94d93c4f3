"""Gateways behind one nginx, run as the README's recipes are written: its nginx blocks and its
tarn57k-web command lines, changed only in their ports, certificate, token files, index folder
and devices (simulators). Chromium reaches nginx over HTTPS as https://panel.plant.example:PORT/,
the name mapped to 127.0.0.1 inside Chromium, so that nothing is looked up or leaves the machine.

Run from this folder with Debian's Python and nginx (nginx-light; TARN57K_NGINX names another), e.g.
  TARN57K_SIM_PATH=build/sim/tarn57k-sim TARN57K_WEB_PATH=build/web/tarn57k-web \
      /usr/bin/python3 -m unittest -v test_gateways
"""

import grp
import http.client
import os
import pwd
import re
import shlex
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.parse

from harness import WAIT_S, Browser, Process, Simulator, program, screen_reply_hex

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))
PUBLIC_HOST = 'panel.plant.example'


def readme_recipe(name):
    """The fenced blocks after <!-- recipe: name --> up to the next marker or heading, as
    {language: text}."""
    with open(os.path.join(SOURCE, 'README.md'), encoding='utf-8') as file:
        readme = file.read()
    start = readme.find(f'<!-- recipe: {name} -->')
    if start < 0:
        raise AssertionError(f'README.md has no <!-- recipe: {name} --> marker')
    rest = readme[start + 1:]
    end = re.search(r'^<!-- recipe: |^#', rest, re.M)
    rest = rest[:end.start()] if end else rest
    blocks = {}
    for language, text in re.findall(r'^```(\w+)\n(.*?)^```$', rest, re.M | re.S):
        if language in blocks:
            raise AssertionError(f'recipe {name!r} has two {language} blocks')
        blocks[language] = text
    return blocks


def substitute(text, pattern, replace, what):
    """text with every match of pattern replaced; at least one must be there."""
    changed, count = re.subn(pattern, replace, text, flags=re.M)
    if count == 0:
        raise AssertionError(f'the recipe no longer has {what} ({pattern!r}):\n{text}')
    return changed


def free_port():
    """A port the system gives now, for nginx, which cannot be told to take port 0 and say which
    it took; the gateways' public URL names it before nginx starts."""
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def make_certificate(folder):
    cert, key = os.path.join(folder, 'panel.pem'), os.path.join(folder, 'panel.key')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
                    '-subj', f'/CN={PUBLIC_HOST}', '-addext',
                    f'subjectAltName=DNS:{PUBLIC_HOST},DNS:localhost,IP:127.0.0.1',
                    '-keyout', key, '-out', cert],
                   check=True, capture_output=True, timeout=WAIT_S)
    return cert, key


def command_lines(block):
    """The shell block's commands, each as its words."""
    joined = block.replace('\\\n', ' ')
    return [shlex.split(line) for line in joined.splitlines()
            if line.strip() and not line.lstrip().startswith('#')]


class Nginx(Process):
    """Debian's nginx with a configuration of its own around server blocks, all its files in
    folder, on 127.0.0.1:port. Its access log holds one line per request: method, URI, status."""

    def __init__(self, folder, servers, port):
        self.folder, self.port = folder, port
        self.access_log = os.path.join(folder, 'access.log')
        with open(os.path.join(folder, 'servers.conf'), 'w', encoding='utf-8') as file:
            file.write(servers)
        temp = {name: os.path.join(folder, name) for name in
                ('client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi')}
        for path in temp.values():
            os.makedirs(path, exist_ok=True)
        # As root the workers would run as nobody, who cannot read the test's folder.
        user = ''
        if os.geteuid() == 0:
            user = (f'user {pwd.getpwuid(os.geteuid()).pw_name} '
                    f'{grp.getgrgid(os.getegid()).gr_name};\n')
        conf = os.path.join(folder, 'nginx.conf')
        with open(conf, 'w', encoding='utf-8') as file:
            file.write(f"""{user}worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log warn;
events {{ worker_connections 256; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    log_format requests '$request_method $request_uri $status';
    access_log {self.access_log} requests;
    client_body_temp_path {temp['client_body']};
    proxy_temp_path {temp['proxy']};
    fastcgi_temp_path {temp['fastcgi']};
    uwsgi_temp_path {temp['uwsgi']};
    scgi_temp_path {temp['scgi']};
    include {folder}/servers.conf;
}}
""")
        nginx = program('TARN57K_NGINX', '/usr/sbin/nginx')
        super().__init__([nginx, '-p', folder, '-c', conf, '-e', f'{folder}/error.log',
                          '-g', 'daemon off;'])
        deadline = time.monotonic() + WAIT_S
        while True:
            try:
                socket.create_connection(('127.0.0.1', port), timeout=1).close()
                break
            except OSError:
                if self.popen.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError('nginx did not start:\n' + '\n'.join(self.lines)
                                         + '\n' + self.error_log())
                time.sleep(0.05)

    def error_log(self):
        try:
            with open(os.path.join(self.folder, 'error.log'), encoding='utf-8') as file:
                return file.read()
        except OSError:
            return ''

    def requests(self, since=0):
        """The access log's lines from byte since on, as (method, uri, status), and its end."""
        with open(self.access_log, 'rb') as file:
            file.seek(since)
            text = file.read()
        return [tuple(line.split(' ')) for line in text.decode().splitlines()], since + len(text)

    def log_size(self):
        return os.path.getsize(self.access_log) if os.path.exists(self.access_log) else 0


class Gateway(Process):
    """tarn57k-web started with one of the README's command lines; its port is read from its
    start line, its links from its start lines or, with --token-file, from what the command its
    record's links: line gives prints."""

    def __init__(self, words):
        super().__init__(words)
        self.port = int(self.wait_for(r'start: serving .* on https?://[^/\s]*:(\d+)/').group(1))
        if '--token-file' in words:
            command = self.wait_for(r'links: (.*)$').group(1)
            printed = shlex.split(command)
            self.assert_program(printed[0])
            lines = subprocess.run([program('TARN57K_WEB_PATH')] + printed[1:], check=True,
                                   capture_output=True, text=True, timeout=WAIT_S).stdout
            lines = lines.splitlines()
        else:
            self.wait_for(r'^view-only: ')
            lines = self.lines
        self.operator = next(l.split(' ', 1)[1] for l in lines if l.startswith('operator: '))
        self.viewer = next(l.split(' ', 1)[1] for l in lines if l.startswith('view-only: '))
        self.operator_token = self.operator.split('#', 1)[1]

    @staticmethod
    def assert_program(name):
        if name != 'tarn57k-web':
            raise AssertionError(f'the links: line runs {name!r}')

    def presses(self):
        return self.count(r'^\S+ press ')


class ProxyTest(unittest.TestCase):
    """The README's recipe name run: simulators, its gateways, nginx and one Chromium."""

    recipe = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='tarn57k-gateways-')
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.port = free_port()
        cls.origin = f'https://{PUBLIC_HOST}:{cls.port}'
        blocks = readme_recipe(cls.recipe)
        commands = command_lines(blocks['sh'])
        cls.sims, cls.gateways, upstream = [], [], {}
        for words in commands:
            if words[0] != 'tarn57k-web':
                raise AssertionError(f'the recipe runs {words[0]!r}')
            name = cls.option(words, '-c', required=False)
            name = re.search(r'name=([^;]+)', name).group(1) if name else 'Device'
            # Each device answers with a screen naming its gateway, as different devices would.
            sim = Simulator('--reply-hex', screen_reply_hex(b'\x01' + name.upper().encode()
                                                             + b'\n\x03screen of ' + name.encode()))
            cls.addClassCleanup(sim.stop)
            cls.sims.append(sim)
            listen = cls.option(words, '--listen')
            readme_port = int(listen.rsplit(':', 1)[1])
            args = [program('TARN57K_WEB_PATH')]
            rest = iter(words[1:])
            for word in rest:
                if word == '--listen':
                    args += [word, next(rest).rsplit(':', 1)[0] + ':0']
                elif word == '--public-url':
                    url = urllib.parse.urlsplit(next(rest))
                    if url.netloc != PUBLIC_HOST:
                        raise AssertionError(f'the recipe serves {url.netloc}')
                    args += [word, url._replace(netloc=f'{PUBLIC_HOST}:{cls.port}').geturl()]
                elif word == '--token-file':
                    args += [word, os.path.join(cls.folder, os.path.basename(next(rest)))]
                elif word == '-c':
                    next(rest)
                    args += [word, f'name={name};{sim.connection}']
                else:
                    args.append(word)
            if '-c' not in words:
                args += ['-c', sim.connection]
            gateway = Gateway(args)
            cls.addClassCleanup(gateway.stop)
            gateway.name = name
            gateway.path = urllib.parse.urlsplit(cls.option(words, '--public-url')).path
            upstream[readme_port] = gateway.port
            cls.gateways.append(gateway)

        cert, key = make_certificate(cls.folder)
        index = os.path.join(cls.folder, 'index')
        os.makedirs(index)
        if 'html' in blocks:
            with open(os.path.join(index, 'index.html'), 'w', encoding='utf-8') as file:
                file.write(blocks['html'])
        servers = blocks['nginx']
        servers = substitute(servers, r'^(\s*listen\s+)443 ssl;',
                             rf'\g<1>127.0.0.1:{cls.port} ssl;', 'listen 443 ssl')
        servers = substitute(servers, r'^(\s*ssl_certificate\s+)\S+;', rf'\g<1>{cert};',
                             'ssl_certificate')
        servers = substitute(servers, r'^(\s*ssl_certificate_key\s+)\S+;', rf'\g<1>{key};',
                             'ssl_certificate_key')
        if 'html' in blocks:
            servers = substitute(servers, r'^(\s*root\s+)\S+;', rf'\g<1>{index};', 'root')

        def to_gateway(match):
            readme_port = int(match.group(1))
            if readme_port not in upstream:
                raise AssertionError(f'nginx passes to port {readme_port}, which no gateway has')
            return f'http://127.0.0.1:{upstream.pop(readme_port)}'

        servers = substitute(servers, r'http://127\.0\.0\.1:(\d+)', to_gateway, 'proxy_pass')
        if upstream:
            raise AssertionError(f'no location passes to the gateways on {sorted(upstream)}')
        cls.nginx = Nginx(cls.folder, servers, cls.port)
        cls.addClassCleanup(cls.nginx.stop)
        cls.browser = Browser(flags=['--ignore-certificate-errors', '--no-proxy-server',
                                     f'--host-resolver-rules=MAP {PUBLIC_HOST} 127.0.0.1'])
        cls.addClassCleanup(cls.browser.quit)

    @staticmethod
    def option(words, name, required=True):
        if name in words:
            return words[words.index(name) + 1]
        if required:
            raise AssertionError(f'the recipe\'s command has no {name}: {words}')
        return None

    def requests(self):
        return [sim.requests() for sim in self.sims]

    def wait_requests(self, expected):
        """Waits for each device to have had its expected requests, and its gateway's record one
        press line for each, so that the next test counts from a settled start."""
        def settled():
            return (self.requests() == expected
                    and [g.presses() for g in self.gateways] == expected)
        deadline = time.monotonic() + WAIT_S
        while not settled() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.requests(), expected)
        self.assertEqual([g.presses() for g in self.gateways], expected)

    def press(self, gateway, origin=None, host=None):
        """A press of key "<" through nginx with the operator token; the answer's status (202:
        taken, the exchange runs on)."""
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection('127.0.0.1', self.port, timeout=WAIT_S,
                                                 context=context)
        try:
            word = self.browser_key_word('<')
            connection.request('POST', f'{gateway.path}api/press?device=0&key={word}', headers={
                'Host': host or f'{PUBLIC_HOST}:{self.port}',
                'Origin': origin or self.origin,
                'Authorization': 'Bearer ' + gateway.operator_token,
            })
            answer = connection.getresponse()
            answer.read()
            return answer.status
        finally:
            connection.close()

    def browser_key_word(self, label):
        with open(os.path.join(SOURCE, 'panel/keyframe.h'), encoding='utf-8') as file:
            table = re.search(r'keyNames\[\] = \{(.*?)\};', file.read(), re.S).group(1)
        words = dict(re.findall(r'\{\s*\w+,\s*"([^"]*)",\s*"([^"]*)"\s*\}', table))
        return words[label]


class Fleet(ProxyTest):
    recipe = 'fleet'

    def test_links_are_under_each_public_url(self):
        self.assertEqual(len(self.gateways), 3)
        for gateway in self.gateways:
            base = self.origin + gateway.path
            self.assertRegex(gateway.operator, '^' + re.escape(base) + '#[^#/]+$')
            self.assertRegex(gateway.viewer, '^' + re.escape(base) + '#[^#/]+$')
            self.assertNotEqual(gateway.operator_token, gateway.viewer.split('#', 1)[1])

    def test_press_through_the_second_path_reaches_only_its_device(self):
        b, second = self.browser, self.gateways[1]
        b.open(second.operator)
        b.wait_connected()
        self.assertEqual(b.js("return document.querySelectorAll('#devices .device').length"), 1)
        before = self.requests()
        b.key('>').click()
        self.assertEqual(b.wait_screen(f'screen of {second.name}'),
                         f'{second.name.upper()}\nscreen of {second.name}')
        before[1] += 1
        self.wait_requests(before)
        second.wait_for(r'^\S+ press .* key ">"')

    def test_the_page_asks_for_nothing_outside_its_path(self):
        b, second = self.browser, self.gateways[1]
        since = self.nginx.log_size()
        b.open(second.operator)
        b.wait_connected()
        before = self.requests()
        b.key('<').click()
        before[1] += 1
        self.wait_requests(before)
        b.wait_screen(f'screen of {second.name}')
        # The icon too, which a headless Chromium may not ask for.
        named = b.js("return [...document.querySelectorAll('link[href], script[src]')]"
                     ".map(e => e.href || e.src)")
        self.assertIn(self.origin + second.path + 'favicon.ico', named)
        self.assertEqual([n for n in named if not n.startswith(self.origin + second.path)], [])
        b.open('about:blank')
        asked, _ = self.nginx.requests(since)
        uris = [uri for _, uri, _ in asked]
        self.assertTrue(uris, 'nginx was asked for nothing')
        outside = [uri for uri in uris if not uri.startswith(second.path)]
        self.assertEqual(outside, [], f'asked outside {second.path}: {asked}')
        paths = {urllib.parse.urlsplit(uri).path for uri in uris}
        for name in ('', 'app.js', 'style.css', 'codes.css', 'panel.js', 'api/session',
                     'api/press'):
            self.assertIn(second.path + name, paths, asked)
        # Every file and call was there; the push channel ends when the page goes.
        failed = [a for a in asked
                  if a[2] not in ('200', '202', '304') and 'api/events' not in a[1]]
        self.assertEqual(failed, [], asked)

    def test_viewer_of_the_third_sees_only_its_screen(self):
        b, third = self.browser, self.gateways[2]
        self.assertEqual(self.press(third), 202)
        b.open(third.viewer)
        b.wait(lambda d: b.connection_text() == 'connected, view only',
               'the view-only page never said so')
        self.assertEqual(b.wait_screen(f'screen of {third.name}'),
                         f'{third.name.upper()}\nscreen of {third.name}')
        # The others' presses change nothing it shows; its own device's reach it.
        before = self.requests()
        self.assertEqual(self.press(self.gateways[0]), 202)
        self.assertEqual(self.press(self.gateways[1]), 202)
        b.js("""
            window.__screens = [];
            new MutationObserver(() => window.__screens.push(
                document.querySelector('#devices .screen').textContent))
              .observe(document.getElementById('devices'),
                       {subtree: true, childList: true, characterData: true});
        """)
        self.assertEqual(self.press(third), 202)
        before = [before[0] + 1, before[1] + 1, before[2] + 1]
        self.wait_requests(before)
        b.wait_js("return window.__screens.length > 0", 'the third press never reached its viewer')
        self.assertEqual(b.js("return document.querySelectorAll('#devices .device').length"), 1)
        shown = b.js('return window.__screens') + [b.screen()]
        for other in self.gateways[:2]:
            self.assertFalse([s for s in shown if other.name.upper() in s], shown)
        self.assertIn(f'screen of {third.name}', b.screen())

    def test_press_from_another_origin_is_refused_through_the_proxy(self):
        second = self.gateways[1]
        before = self.requests()
        self.assertEqual(self.press(second, origin='https://elsewhere.example'), 403)
        second.wait_for(r'refused .*POST .*api/press')
        # The public host under another scheme is another origin.
        self.assertEqual(self.press(second, origin=f'http://{PUBLIC_HOST}:{self.port}'), 403)
        # A Host the gateway is not reached by (a rebinding page's) is refused before any press.
        self.assertGreaterEqual(self.press(second, host=f'elsewhere.example:{self.port}'), 400)
        self.assertEqual(self.requests(), before)
        # The same press from the page's own origin, through the same proxy, passes.
        self.assertEqual(self.press(second), 202)
        before[1] += 1
        self.wait_requests(before)

    def test_index_lists_the_gateways_without_a_token(self):
        b = self.browser
        b.open(self.origin + '/')
        links = b.wait_js("""
            const links = [...document.querySelectorAll('a')].map(a => a.href);
            return links.length ? links : null;
        """, 'the index shows no links')
        self.assertEqual(sorted(links), sorted(self.origin + g.path for g in self.gateways))
        for gateway in self.gateways:
            self.assertNotIn(gateway.operator_token, b.driver.page_source)
        # Its links lead to the gateways' pages, which ask for a link with a token.
        b.driver.find_element('css selector', f'a[href="{self.gateways[0].path[1:]}"]').click()
        b.wait(lambda d: 'needs the link' in b.connection_text() or 'valid' in
               b.connection_text(), 'the gateway\'s page never asked for its link')
        self.assertEqual(b.driver.current_url, self.origin + self.gateways[0].path)


class OneGateway(ProxyTest):
    recipe = 'one gateway'

    def test_operator_presses_through_the_proxy(self):
        b, gateway = self.browser, self.gateways[0]
        self.assertRegex(gateway.operator, '^' + re.escape(self.origin + '/') + '#[^#/]+$')
        b.open(gateway.operator)
        b.wait_connected()
        b.key('>').click()
        b.wait_screen('screen of')
        self.wait_requests([1])
        self.assertEqual(self.press(gateway, origin='https://elsewhere.example'), 403)
        self.assertEqual(self.requests(), [1])


if __name__ == '__main__':
    unittest.main()
