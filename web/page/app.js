// The web panel's page: one push channel of server-sent events with every device's state, and
// presses. The token comes from the link's fragment, which the browser never sends to a server;
// it travels only in the Authorization header of our own requests. The device's text goes into
// the page as text (textContent), never as markup. The keys and the colour codes come from
// /panel.js, which the server makes from the tables every front end uses, with the page's words
// in the viewer's language (from the Accept-Language header that loaded it).
'use strict';

(() => {
  const RetryMs = 2000;
  const panel = window.tarn57kPanel;
  // The window's keyboard presses its buttons in order: Left the first ("<"), Right the second
  // (">"), Enter the third ("<>").
  const Keyboard = [{ key: 'ArrowLeft', words: 'keyLeft' }, { key: 'ArrowRight', words: 'keyRight' },
                    { key: 'Enter', words: 'keyEnter' }];

  const fragment = location.hash.slice(1).split('&');
  const token = fragment[0];
  let role = null;
  let names = [];
  let state = null;
  let stateAt = 0;
  let chosen = 0;
  let stopped = false;
  const cards = [];
  const dropNotes = [];
  const shownScreens = [];

  const connection = document.getElementById('connection');
  const devices = document.getElementById('devices');
  const template = document.getElementById('device-template');

  // One of the page's words with %1, %2... filled in one pass, so that a "%2" inside a value (a
  // device's name) stays as it is.
  function word(name, ...values) {
    return panel.words[name].replace(/%([1-9])/g, (marker, n) =>
      (Number(n) <= values.length ? String(values[Number(n) - 1]) : marker));
  }

  // Text written only when it changes: tick() runs ten times a second, and each write would
  // have the browser lay the page out again.
  function setText(element, text) {
    if (element.textContent !== text)
      element.textContent = text;
  }

  function say(text, away) {
    connection.textContent = text;
    connection.classList.toggle('away', Boolean(away));
  }

  // The device shown alone, from "#TOKEN&device=N", or null for the overview.
  function alone() {
    for (const part of location.hash.slice(1).split('&').slice(1)) {
      const [key, value] = part.split('=');
      if (key === 'device' && /^[0-9]+$/.test(value) && Number(value) < names.length)
        return Number(value);
    }
    return names.length === 1 ? 0 : null;
  }

  function headers() {
    return { Authorization: 'Bearer ' + token };
  }

  function buildCards() {
    devices.replaceChildren();
    cards.length = 0;
    const only = alone();
    names.forEach((name, index) => {
      const card = template.content.firstElementChild.cloneNode(true);
      card.querySelector('.name').textContent = name;
      card.querySelector('.alone').href = '#' + token + '&device=' + index;
      card.classList.toggle('alone', only !== null);
      card.hidden = only !== null && only !== index;
      const keys = card.querySelector('.keys');
      panel.keys.forEach((key, position) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'key';
        button.dataset.key = key.word;
        button.textContent = key.label;
        const typed = Keyboard[position];
        button.setAttribute('aria-label', word(typed ? typed.words : 'key', key.label));
        button.disabled = role !== 'operator';
        if (role !== 'operator')
          button.title = word('viewOnlyKeys');
        button.addEventListener('click', () => press(index, key.word));
        keys.appendChild(button);
      });
      card.addEventListener('pointerdown', () => choose(index));
      card.addEventListener('focusin', () => choose(index));
      devices.appendChild(card);
      cards.push(card);
    });
    document.getElementById('home').href = '#' + token;
    if (only !== null)
      chosen = only;
    choose(chosen);
    if (state)
      render();
  }

  function choose(index) {
    chosen = index;
    cards.forEach((card, i) => card.classList.toggle('chosen', i === index && cards.length > 1 && alone() === null));
  }

  function screenText(lines) {
    return lines.map(line => line.map(run => run[1]).join('')).join('\n');
  }

  function drawScreen(element, lines) {
    element.replaceChildren();
    if (!lines) {
      const empty = document.createElement('span');
      empty.className = 'empty';
      empty.textContent = panel.ageWords.none;
      element.appendChild(empty);
      element.setAttribute('aria-label', panel.ageWords.none);
      return;
    }
    for (const line of lines) {
      const row = document.createElement('span');
      row.className = 'line';
      for (const [code, text] of line) {
        const run = document.createElement('span');
        // A code the server has no colours for shows as text before any code, the first.
        run.className = 'c' + (panel.colourCodes.includes(code) ? code : panel.colourCodes[0]);
        run.textContent = text;
        row.appendChild(run);
      }
      element.appendChild(row);
    }
    element.setAttribute('aria-label', screenText(lines));
  }

  // The words come from the server's panel.js, as the window and the terminal say them.
  function ageText(ms) {
    const s = Math.floor(ms / 1000);
    const words = panel.ageWords;
    if (s < 60)
      return words.seconds.replace('{n}', s);
    if (s < 3600)
      return words.minutes.replace('{n}', Math.floor(s / 60));
    return words.hours.replace('{n}', Math.floor(s / 3600));
  }

  // What changes with time alone: the busy seconds and the screen's age.
  function tick() {
    if (!state)
      return;
    const since = Date.now() - stateAt;
    state.devices.forEach((device, index) => {
      const card = cards[index];
      if (!card)
        return;
      let status = device.status;
      if (device.busy && device.busyTemplate)
        status = device.busyTemplate.replace(
          '{s}', ((device.busyMs + since) / 1000).toFixed(1).replace('.', panel.words.decimalPoint));
      // A press dropped while this device itself is busy is in its status line already; the
      // note tells only of a press dropped for another device on its line.
      const note = dropNotes[index];
      if (note && !status.includes(note.split(': ')[0]))
        status += ' ' + note;
      const line = card.querySelector('.status');
      setText(line, status);
      line.classList.toggle('failed', Boolean(device.failed));
      setText(card.querySelector('.age'),
              device.screen ? ageText(device.screenAgeMs + since) : panel.ageWords.none);
    });
  }

  function render() {
    state.devices.forEach((device, index) => {
      const card = cards[index];
      if (!card)
        return;
      if (!device.busy)
        dropNotes[index] = null;
      const key = JSON.stringify(device.screen || null);
      if (shownScreens[index] !== key) {
        const first = shownScreens[index] === undefined;
        shownScreens[index] = key;
        drawScreen(card.querySelector('.screen'), device.screen);
        if (!first && device.screen)
          card.querySelector('.announce').textContent =
            word('newScreen', names[index], screenText(device.screen));
      }
    });
    tick();
  }

  async function press(index, key) {
    if (role !== 'operator')
      return;
    choose(index);
    try {
      const answer = await fetch('api/press?device=' + index + '&key=' + encodeURIComponent(key),
                                 { method: 'POST', headers: headers(), cache: 'no-store' });
      if (answer.status === 409) {
        dropNotes[index] = (await answer.json()).dropped;
        tick();
      } else if (answer.status === 401) {
        invalid();
      } else if (!answer.ok) {
        // Refused by the server (another origin, a view-only link): said where the key was.
        const refusal = await answer.json().catch(() => ({}));
        dropNotes[index] = word('keyRefused', refusal.message || refusal.error || answer.status);
        tick();
      }
    } catch (error) {
      say(word('away'), true);
    }
  }

  function invalid() {
    stopped = true;
    say(word('invalid'), true);
    for (const button of document.querySelectorAll('.key'))
      button.disabled = true;
  }

  // The push channel: server-sent events read from a fetch, so that the token goes in a header.
  async function listen() {
    const answer = await fetch('api/events', { headers: headers(), cache: 'no-store' });
    if (answer.status === 401 || answer.status === 403)
      return invalid();
    if (answer.status === 503)
      throw new Error('too many viewers');
    if (!answer.ok || !answer.body)
      throw new Error('no push channel: ' + answer.status);
    say(word(role === 'operator' ? 'connected' : 'connectedViewOnly'));
    const reader = answer.body.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done)
        throw new Error('the push channel ended');
      buffer += value;
      let end;
      while ((end = buffer.indexOf('\n\n')) >= 0) {
        const event = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const data = event.split('\n').filter(l => l.startsWith('data: ')).map(l => l.slice(6)).join('\n');
        if (event.split('\n').includes('event: state') && data) {
          state = JSON.parse(data);
          stateAt = Date.now();
          render();
        }
      }
    }
  }

  async function connect() {
    while (!stopped) {
      try {
        const answer = await fetch('api/session', { method: 'POST', headers: headers(), cache: 'no-store' });
        if (answer.status === 401 || answer.status === 403)
          return invalid();
        if (!answer.ok)
          throw new Error('session: ' + answer.status);
        const session = await answer.json();
        role = session.role;
        if (JSON.stringify(session.devices) !== JSON.stringify(names)) {
          names = session.devices;
          shownScreens.length = 0;
          buildCards();
        }
        await listen();
      } catch (error) {
        if (stopped)
          return;
        say(word(error.message === 'too many viewers' ? 'tooManyViewers' : 'away'), true);
      }
      await new Promise(resolve => setTimeout(resolve, RetryMs));
    }
  }

  // The window's keyboard, for the device shown alone or the one last used in the overview. Enter on a focused button is that button's own click.
  document.addEventListener('keydown', event => {
    if (event.altKey || event.ctrlKey || event.metaKey || role !== 'operator' || !names.length)
      return;
    const position = Keyboard.findIndex(typed => typed.key === event.key);
    const key = panel.keys[position];
    if (!key || (event.key === 'Enter' && event.target instanceof HTMLButtonElement) ||
        event.target instanceof HTMLAnchorElement)
      return;
    event.preventDefault();
    press(alone() ?? chosen, key.word);
  });

  window.addEventListener('hashchange', () => {
    if (location.hash.slice(1).split('&')[0] !== token)
      location.reload();
    else
      buildCards();
  });

  setInterval(tick, 100);
  if (!/^[A-Za-z0-9_-]{43}$/.test(token)) {
    stopped = true;
    say(panel ? word('needsToken')
              : 'This page needs the link that tarn57k-web printed, with its token after "#".', true);
  } else if (!panel) {
    stopped = true;
    // Without panel.js the page has no words but its own.
    say('The page came incomplete (no /panel.js): load it again.', true);
  } else {
    connect();
  }
})();
