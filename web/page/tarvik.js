// The quiz's page: one xterm.js terminal of 80 x 25 cells on a WebSocket to
// tarvik-web. It attaches to a new quiz or, with the token kept for this tab,
// to the quiz it had; keeps what is typed while the connection is down and
// sends it once the quiz is back, and sends again what a dropped connection
// lost on its way (the server says how much the quiz has had), a reload of
// the page included; and picks the largest font that shows all 80 x 25
// cells in the window, whatever the zoom.
'use strict';

const COLUMNS = 80;
const ROWS = 25;
// Below this window (in CSS pixels) the page says so instead of the quiz.
const MIN_WIDTH = 640;
const MIN_HEIGHT = 480;
const TOKEN_KEY = 'tarvik-token';
const TYPED_KEY = 'tarvik-typed';
const FIRST_RETRY_MS = 1000;
const LAST_RETRY_MS = 5000;
const FONT_SMALLEST = 6;
const FONT_LARGEST = 96;
const ENDED_TEXT = 'The quiz has ended. You may close this tab.';

// The PC's sixteen colours at the ANSI index the quiz's renderer asks for
// each one (blue is ANSI 4, brown ANSI 3, and so on).
const PC_THEME = {
  background: '#000000',
  foreground: '#aaaaaa',
  cursor: '#aaaaaa',
  cursorAccent: '#000000',
  black: '#000000',
  red: '#aa0000',
  green: '#00aa00',
  yellow: '#aa5500',
  blue: '#0000aa',
  magenta: '#aa00aa',
  cyan: '#00aaaa',
  white: '#aaaaaa',
  brightBlack: '#555555',
  brightRed: '#ff5555',
  brightGreen: '#55ff55',
  brightYellow: '#ffff55',
  brightBlue: '#5555ff',
  brightMagenta: '#ff55ff',
  brightCyan: '#55ffff',
  brightWhite: '#ffffff',
};

const link = {
  socket: null,
  attached: false, // a session line came on this socket
  asked: null, // the token this socket asked to resume, if any
  over: false, // ended or refused: nothing more to connect to
  retryMs: FIRST_RETRY_MS,
  waiting: [], // bytes typed while not attached, in order
  sent: [], // bytes sent to this quiz that it may not have had, in order
  had: 0, // the count of typed bytes the quiz has had before `sent`
};

const encoder = new TextEncoder();
const term = new Terminal({
  cols: COLUMNS,
  rows: ROWS,
  scrollback: 0,
  screenReaderMode: true,
  theme: PC_THEME,
  fontFamily: '"DejaVu Sans Mono", monospace',
  fontSize: 15,
  lineHeight: 1,
  letterSpacing: 0,
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
  allowTransparency: false,
});
const fit = new FitAddon.FitAddon();

function showState(state) {
  document.body.dataset.state = state;
  document.getElementById('link').hidden = state !== 'reconnecting';
}

// The quiz's place taken by a sentence: the end, or a refusal.
function showInstead(text, state) {
  link.over = true;
  const message = document.getElementById('message');
  message.textContent = text;
  message.hidden = false;
  document.getElementById('screen').hidden = true;
  showState(state);
}

// What was typed for this tab's quiz and may not have reached it, kept in
// the tab's storage as the page goes, so that the page after a reload sends
// it as this one would have.
function keepTyped() {
  const token = sessionStorage.getItem(TOKEN_KEY);
  if (token === null) {
    sessionStorage.removeItem(TYPED_KEY);
    return;
  }
  sessionStorage.setItem(TYPED_KEY, JSON.stringify({
    token,
    had: link.had,
    sent: link.sent.map((bytes) => Array.from(bytes)),
    waiting: link.waiting.map((bytes) => Array.from(bytes)),
  }));
}

function isByteLists(lists) {
  return Array.isArray(lists) && lists.every((bytes) => Array.isArray(bytes) &&
    bytes.every((b) => Number.isInteger(b) && b >= 0 && b <= 255));
}

// What the page before a reload kept for the quiz whose token the tab has.
function takeKeptTyped() {
  let kept = null;
  try {
    kept = JSON.parse(sessionStorage.getItem(TYPED_KEY));
  } catch (error) {
    kept = null;
  }
  if (kept === null || typeof kept !== 'object' ||
      kept.token !== sessionStorage.getItem(TOKEN_KEY) || !Number.isInteger(kept.had) ||
      kept.had < 0 || !isByteLists(kept.sent) || !isByteLists(kept.waiting)) {
    sessionStorage.removeItem(TYPED_KEY);
    return;
  }
  link.had = kept.had;
  link.sent = kept.sent.map((bytes) => Uint8Array.from(bytes));
  link.waiting = kept.waiting.map((bytes) => Uint8Array.from(bytes));
}

function send(bytes) {
  if (link.over) return;
  if (link.attached && link.socket.readyState === WebSocket.OPEN) {
    link.socket.send(bytes);
    link.sent.push(bytes);
  } else {
    link.waiting.push(bytes);
  }
}

// What a quiz that has had `count` typed bytes in all still lacks of what was
// sent to it: the bytes after those, in order.
function unreceived(count) {
  let skip = count - link.had;
  const lacking = [];
  for (const bytes of link.sent) {
    if (skip >= bytes.length) {
      skip -= bytes.length;
    } else {
      lacking.push(skip > 0 ? bytes.slice(skip) : bytes);
      skip = 0;
    }
  }
  return lacking;
}

function onSession(token, count) {
  const same = link.asked === token;
  sessionStorage.setItem(TOKEN_KEY, token);
  link.attached = true;
  link.retryMs = FIRST_RETRY_MS;
  // The quiz redraws its whole screen after this line; clearing through the
  // parser keeps the order with output already queued.
  term.write('\x1bc');
  // Keys typed for a quiz that has gone are not for the new one.
  if (link.asked !== null && !same) link.waiting = [];
  const again = same ? unreceived(count) : [];
  link.sent = [];
  link.had = count;
  const waiting = link.waiting;
  link.waiting = [];
  for (const bytes of again.concat(waiting)) send(bytes);
  showState('open');
}

function onText(text) {
  const space = text.indexOf(' ');
  const word = space < 0 ? text : text.slice(0, space);
  const rest = space < 0 ? '' : text.slice(space + 1);
  const session = /^([0-9a-f]{32}) ([0-9]+)$/.exec(rest);
  if (word === 'session' && session !== null) {
    onSession(session[1], Number(session[2]));
  } else if (word === 'ended') {
    sessionStorage.removeItem(TOKEN_KEY);
    showInstead(ENDED_TEXT, 'ended');
  } else if (word === 'refused') {
    showInstead(rest, 'refused');
  } else if (word === 'login') {
    // The server takes test takers who have logged in only.
    link.over = true;
    sessionStorage.removeItem(TOKEN_KEY);
    location.replace('login.html');
  }
}

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(scheme + '//' + location.host + '/ws', 'tarvik');
  socket.binaryType = 'arraybuffer';
  link.socket = socket;
  link.attached = false;
  socket.onopen = () => {
    link.asked = sessionStorage.getItem(TOKEN_KEY);
    socket.send(link.asked ? 'attach ' + link.asked : 'attach');
  };
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') onText(event.data);
    else term.write(new Uint8Array(event.data));
  };
  socket.onclose = () => {
    link.attached = false;
    if (link.over) return;
    showState('reconnecting');
    setTimeout(connect, link.retryMs);
    link.retryMs = Math.min(link.retryMs * 2, LAST_RETRY_MS);
  };
}

// Whether 80 x 25 cells of this font size fit the window.
function fits(size) {
  term.options.fontSize = size;
  const proposed = fit.proposeDimensions();
  return proposed !== undefined && proposed.cols >= COLUMNS && proposed.rows >= ROWS;
}

// The largest font size, in half pixels, at which the screen fits.
function chooseFontSize() {
  let low = FONT_SMALLEST * 2;
  let high = FONT_LARGEST * 2;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (fits(middle / 2)) low = middle;
    else high = middle - 1;
  }
  term.options.fontSize = low / 2;
}

function layout() {
  const small = window.innerWidth < MIN_WIDTH || window.innerHeight < MIN_HEIGHT;
  document.getElementById('small').hidden = !small;
  chooseFontSize();
}

// A change of zoom changes the device pixel ratio, which a resize may not
// report; a query on the current ratio fires when it no longer holds.
function watchZoom() {
  const query = matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
  query.addEventListener('change', () => {
    layout();
    watchZoom();
  }, { once: true });
}

function start() {
  term.loadAddon(fit);
  term.open(document.getElementById('screen'));
  term.onData((text) => send(encoder.encode(text)));
  term.onBinary((text) => send(Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff)));
  layout();
  window.addEventListener('resize', layout);
  watchZoom();
  document.fonts.ready.then(layout);
  term.focus();
  takeKeptTyped();
  window.addEventListener('pagehide', keepTyped);
  connect();
}

start();
