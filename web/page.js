// The page's script (appended to emscripten's loader): fetches the firmware and the screen
// bitmaps, starts the board, steps it on a timer paced to the wall clock, draws what
// changed and passes keys, pointers and typed text to it. What the board shows and how
// inputs map to it is decided in the C++ the window shares; this script only moves it.
(function () {
  'use strict';

  const FIRMWARE = 'scale.elf';
  const BITMAPS = ['MENU.bmp', 'FRUTAS1.bmp', 'FRUTAS2.bmp', 'VERDURAS1.bmp', 'VERDURAS2.bmp'];
  const PANEL_WIDTH = 320, PANEL_HEIGHT = 240;
  const BUTTON_LEFT_INPUT = 16;
  // At most 50 steps a second: an idle tab stays light, and an input waits at most this
  // long for the board to hear of it.
  const MIN_STEP_MS = 20;

  const api = {};
  const shown = { panel: -1, greyGreen: null, keys: -1, buttons: -1, leds: -1, segments: -1 };
  const state = { greyGreen: true, paused: false, timer: 0 };
  const page = { startScreenMs: null, error: null };
  window.s3cev40 = page;

  function bind() {
    const fn = (name, result, args) => cwrap(name, result, args);
    Object.assign(api, {
      start: fn('page_start', 'boolean', ['string', 'string']),
      error: fn('page_error', 'string', []),
      reset: fn('page_reset', 'boolean', []),
      step: fn('page_step', 'number', []),
      pause: fn('page_pause', null, ['boolean']),
      seconds: fn('page_seconds', 'number', []),
      key: fn('page_key', 'boolean', ['string', 'string', 'boolean']),
      pointer: fn('page_pointer', null, ['number', 'number']),
      letGoOfKeys: fn('page_let_go_of_keys', null, []),
      type: fn('page_type', null, ['string']),
      takeUart: fn('page_take_uart', 'string', []),
      panelVersion: fn('page_panel_version', 'number', []),
      keys: fn('page_keys', 'number', []),
      buttons: fn('page_buttons', 'number', []),
      leds: fn('page_leds', 'number', []),
      segments: fn('page_segments', 'number', []),
      segmentShape: fn('page_segment_shape', 'number', ['number', 'number']),
      panelRgba: fn('page_panel_rgba', 'number', ['boolean']),
      screenshot: fn('page_screenshot', 'string', []),
      session: fn('page_session', 'string', []),
    });
  }

  const $ = (id) => document.getElementById(id);

  function status(text) {
    $('status').textContent = text;
  }

  async function fetchInto(dir, name) {
    const response = await fetch(name);
    if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
    FS.writeFile(dir + '/' + name, new Uint8Array(await response.arrayBuffer()));
  }

  // Keypad keys and push buttons: a pointer (mouse, pen or each finger) holds the one it
  // went down on until it lets go, wherever it has moved.
  function holdWithPointer(element, input) {
    element.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      element.setPointerCapture(event.pointerId);
      api.pointer(event.pointerId, input);
      draw();
    });
    const letGo = (event) => {
      api.pointer(event.pointerId, -1);
      draw();
    };
    element.addEventListener('pointerup', letGo);
    element.addEventListener('pointercancel', letGo);
    element.addEventListener('lostpointercapture', letGo);
    element.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  function buildKeypad() {
    const keypad = $('keypad');
    for (let k = 0; k < 16; ++k) {
      const key = document.createElement('button');
      key.className = 'key';
      key.id = 'key-' + k.toString(16);
      key.textContent = k.toString(16).toUpperCase();
      holdWithPointer(key, k);
      keypad.appendChild(key);
    }
    holdWithPointer($('button-left'), BUTTON_LEFT_INPUT);
    holdWithPointer($('button-right'), BUTTON_LEFT_INPUT + 1);
  }

  function buildDigit() {
    const svg = $('digit');
    for (let i = 0; i < 8; ++i) {
      const rect = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
      ['x', 'y', 'width', 'height'].forEach((attribute, field) => rect.setAttribute(attribute, api.segmentShape(i, field)));
      rect.dataset.bit = api.segmentShape(i, 4);
      rect.dataset.segment = String.fromCharCode(api.segmentShape(i, 5));
      svg.appendChild(rect);
    }
  }

  function listenToKeyboard() {
    const typing = (event) => event.target === $('console-input');
    document.addEventListener('keydown', (event) => {
      if (typing(event) || event.ctrlKey || event.altKey || event.metaKey) return;
      if (event.repeat) {
        if (api.key(event.code, event.key, true)) event.preventDefault();
        return;
      }
      if (api.key(event.code, event.key, true)) {
        event.preventDefault();
        draw();
      }
    });
    document.addEventListener('keyup', (event) => {
      if (api.key(event.code, event.key, false)) draw();
    });
    window.addEventListener('blur', () => {
      api.letGoOfKeys();
      draw();
    });
  }

  function appendToConsole(text, className) {
    if (!text) return;
    const pane = $('console');
    const atBottom = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 4;
    if (className) {
      const span = document.createElement('span');
      span.className = className;
      span.textContent = text;
      pane.appendChild(span);
    } else {
      pane.appendChild(document.createTextNode(text));
    }
    if (atBottom) pane.scrollTop = pane.scrollHeight;
  }

  function listenToConsole() {
    $('console-input').addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      const line = event.target.value + '\n';
      event.target.value = '';
      appendToConsole(line, 'typed'); // a terminal echoes what is typed
      api.type(line);
    });
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function listenToTools() {
    $('reset').addEventListener('click', () => {
      if (!api.reset()) status('reset failed: ' + api.error());
      for (const key in shown) shown[key] = -1;
      page.startScreenMs = null;
      draw();
    });
    $('pause').addEventListener('click', () => {
      state.paused = !state.paused;
      api.pause(state.paused);
      $('pause').textContent = state.paused ? 'Resume' : 'Pause';
    });
    $('screenshot').addEventListener('click', () => {
      const path = api.screenshot();
      if (!path) {
        status('screenshot failed: ' + api.error());
        return;
      }
      download(FS.readFile(path), 's3cev40-panel.png', 'image/png');
    });
    $('session').addEventListener('click', () => {
      const script = api.session();
      if (!script) {
        status('the session cannot be had: ' + api.error());
        return;
      }
      download(script, 's3cev40-session.scn', 'text/plain');
    });
    $('colours').addEventListener('click', () => {
      state.greyGreen = !state.greyGreen;
      $('colours').textContent = state.greyGreen ? 'Plain greys' : 'STN colours';
      draw();
    });
  }

  // The largest whole-number zoom of the panel that fits beside the keypad (at least 1).
  function fitPanel() {
    const room = Math.min(window.innerWidth - 32 - 12, (window.innerWidth >= 900 ? window.innerWidth - 232 - 64 : Infinity));
    const scale = Math.max(1, Math.min(4, Math.floor(room / PANEL_WIDTH)));
    const canvas = $('panel');
    canvas.style.width = PANEL_WIDTH * scale + 'px';
    canvas.style.height = PANEL_HEIGHT * scale + 'px';
  }

  function panelIsBlank(pixels) {
    const view = new Uint32Array(pixels.buffer, pixels.byteOffset, PANEL_WIDTH * PANEL_HEIGHT);
    for (let i = 1; i < view.length; ++i) if (view[i] !== view[0]) return false;
    return true;
  }

  function drawPanel(context, image) {
    const version = api.panelVersion();
    if (version === shown.panel && state.greyGreen === shown.greyGreen) return;
    const pointer = api.panelRgba(state.greyGreen);
    const pixels = HEAPU8.subarray(pointer, pointer + PANEL_WIDTH * PANEL_HEIGHT * 4);
    image.data.set(pixels);
    context.putImageData(image, 0, 0);
    shown.panel = version;
    shown.greyGreen = state.greyGreen;
    if (page.startScreenMs === null && !panelIsBlank(pixels)) page.startScreenMs = performance.now();
  }

  function drawWidgets() {
    const keys = api.keys(), buttons = api.buttons(), leds = api.leds(), segments = api.segments();
    if (keys !== shown.keys) {
      document.querySelectorAll('.key').forEach((key, k) => key.classList.toggle('down', (keys >> k & 1) === 1));
      shown.keys = keys;
    }
    if (buttons !== shown.buttons) {
      $('button-left').classList.toggle('down', (buttons & 1) === 1);
      $('button-right').classList.toggle('down', (buttons & 2) === 2);
      shown.buttons = buttons;
    }
    if (leds !== shown.leds) {
      $('led1').classList.toggle('lit', (leds & 1) === 1);
      $('led2').classList.toggle('lit', (leds & 2) === 2);
      shown.leds = leds;
    }
    if (segments !== shown.segments) {
      $('digit').querySelectorAll('rect').forEach((rect) => rect.classList.toggle('lit', (segments & rect.dataset.bit) !== 0));
      shown.segments = segments;
    }
  }

  let context = null, image = null;
  function draw() {
    drawPanel(context, image);
    drawWidgets();
    appendToConsole(api.takeUart());
  }

  function step() {
    const wait = api.step();
    draw();
    state.timer = setTimeout(step, Math.max(wait, MIN_STEP_MS));
  }

  async function boot() {
    bind();
    try {
      FS.mkdir('/page');
      await Promise.all([FIRMWARE, ...BITMAPS].map((name) => fetchInto('/page', name)));
    } catch (error) {
      page.error = String(error);
      status('cannot load the firmware: ' + error);
      return;
    }
    if (!api.start('/page/' + FIRMWARE, '/page')) {
      page.error = api.error();
      status('cannot start the board: ' + page.error);
      return;
    }
    const canvas = $('panel');
    context = canvas.getContext('2d');
    image = context.createImageData(PANEL_WIDTH, PANEL_HEIGHT);
    buildKeypad();
    buildDigit();
    listenToKeyboard();
    listenToConsole();
    listenToTools();
    fitPanel();
    window.addEventListener('resize', fitPanel);
    page.seconds = () => api.seconds(); // virtual time, for tests and the curious
    page.session = () => api.session();
    status('running');
    step();
  }

  if (runtimeInitialized) boot();
  else Module.onRuntimeInitialized = boot;
})();
