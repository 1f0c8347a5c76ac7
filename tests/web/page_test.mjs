// The web page in headless Chromium (Debian's), driven through the DevTools protocol: its
// canvas shows the start screen pixel for pixel as the headless run's screenshot; a sale
// made with the mouse, and after a reset with the keyboard, prints the headless run's
// ticket in the console pane and leaves the LEDs and the digit as that run expects; the
// session download replays headless to the console's bytes; pause holds the picture, and
// the screenshot download is it; lines typed in the console pane reach the firmware.
//
// Environment: S3CEV40_SIM (native s3cev40-sim), S3CEV40_WEB_DIR (build/web),
// S3CEV40_ARTEFACTS (where the page's screenshot and the expected run go), CHROMIUM.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { chromiumArgs, Person, seconds, serve } from './page_driver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SCRIPT = path.join(here, 'page_sale.scn');
const SIM = process.env.S3CEV40_SIM;
const WEB_DIR = process.env.S3CEV40_WEB_DIR;
const ARTEFACTS = process.env.S3CEV40_ARTEFACTS || fs.mkdtempSync(path.join(os.tmpdir(), 's3cev40-page-'));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const WIDTH = 320, HEIGHT = 240;

// ---- what the headless run gives ------------------------------------------------------

// Greys of an 8-bit greyscale, non-interlaced PNG.
function readGreyPng(file) {
  const bytes = fs.readFileSync(file);
  let width = 0, height = 0;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.deepEqual([data[8], data[9], data[12]], [8, 0, 0], file + ': not 8-bit grey, non-interlaced');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const out = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    for (let x = 0; x < width; ++x) {
      const value = raw[y * (width + 1) + 1 + x];
      const a = x > 0 ? out[y * width + x - 1] : 0, b = y > 0 ? out[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? out[(y - 1) * width + x - 1] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * width + x] = (value + predictor) & 0xff;
    }
  }
  return { width, height, greys: out };
}

function headlessRun() {
  const run = spawnSync(SIM, ['--headless', '--script', SCRIPT, '--uart-log', 'uart.txt'], { cwd: ARTEFACTS });
  assert.equal(run.status, 0, 'the headless run of the page sale failed: ' + run.stderr);
  return {
    serial: fs.readFileSync(path.join(ARTEFACTS, 'uart.txt')).toString('latin1'),
    start: readGreyPng(path.join(ARTEFACTS, 'page-start.png')),
  };
}

// The ticket's lines, from its first dashed line to the thanks.
function ticketLines(text) {
  const lines = text.split('\n');
  const first = lines.findIndex((line) => line.startsWith('-----.........TICKET'));
  const last = lines.findIndex((line, i) => i > first && line.startsWith('-----.GRACIAS POR SU VISITA'));
  assert.ok(first > 0 && last > first, 'no whole ticket in:\n' + text);
  return lines.slice(first - 1, last + 1);
}

// The clock line depends on when the sale was made; the rest must be the same bytes.
function assertSameTicket(shown, expected) {
  assert.equal(shown.length, expected.length, 'ticket lines:\n' + shown.join('\n'));
  shown.forEach((line, i) => {
    if (/^1\/1\/13 +\d+:\d+:\d+ ?$/.test(expected[i])) assert.match(line, /^1\/1\/13 +0:\d+:\d+ ?$/);
    else assert.equal(line, expected[i], 'ticket line ' + i);
  });
}

// The canvas in plain greys, one byte a pixel.
function canvasGreys(page) {
  return page.evaluate(() => {
    const data = document.getElementById('panel').getContext('2d').getImageData(0, 0, 320, 240).data;
    const greys = [];
    for (let i = 0; i < data.length; i += 4) greys.push(data[i] === data[i + 1] && data[i] === data[i + 2] ? data[i] : -1);
    return greys;
  });
}

function differingPixels(greys, expected) {
  let count = 0;
  for (let i = 0; i < expected.length; ++i) if (greys[i] !== expected[i]) ++count;
  return count;
}

describe('the page in headless Chromium', () => {
  let expected, server, browser, page, userDataDir;
  const errors = [];

  before(async () => {
    assert.ok(SIM && WEB_DIR, 'set S3CEV40_SIM and S3CEV40_WEB_DIR');
    fs.mkdirSync(ARTEFACTS, { recursive: true });
    expected = headlessRun();
    server = await serve(WEB_DIR);
    userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 's3cev40-chromium-'));
    browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: false, args: chromiumArgs(userDataDir),
      defaultViewport: { width: 1024, height: 900 } });
    page = await browser.newPage();
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => window.s3cev40 && (window.s3cev40.startScreenMs !== null || window.s3cev40.error),
      { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.s3cev40.error), null);
    await page.click('#colours'); // plain greys: the canvas then holds the screenshot's greys
  });

  after(async () => {
    if (page) await page.screenshot({ path: path.join(ARTEFACTS, 'page.png') });
    if (browser) await browser.close();
    if (server) server.close();
    if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
    assert.deepEqual(errors, []);
  });

  test('the banner is in the console, decoded from ISO-8859-1', async () => {
    const person = new Person(page, false);
    await person.waitForConsole('Tolvane', 5);
    assert.ok(expected.serial.startsWith('\n\nAplicación\thecha por Tolvane\n'));
    assert.ok((await person.consoleText()).startsWith('\n\nAplicación\thecha por Tolvane\n'));
  });

  test('a sale with the mouse: the start screen on the canvas, then the ticket in the console', async () => {
    const person = new Person(page, false);
    await person.play(SCRIPT, async () => {
      // The clock on the start screen ticks: the canvas shows the screenshot's picture
      // for the whole second around the screenshot's time.
      let best = Infinity;
      while (best > 0 && (await person.virtualTime()) < person.target + 1.0) {
        best = Math.min(best, differingPixels(await canvasGreys(page), expected.start.greys));
      }
      assert.equal(best, 0, 'pixels of the canvas that differ from the start screen');
    });
    assertSameTicket(ticketLines(await person.consoleText()), ticketLines(expected.serial));
    // As the script's last lines expect: both LEDs lit, the digit showing 1.
    const shown = await page.evaluate(() => ({
      leds: ['led1', 'led2'].map((id) => document.getElementById(id).classList.contains('lit')),
      segments: Array.from(document.querySelectorAll('#digit rect.lit')).map((rect) => rect.dataset.segment).sort().join(''),
    }));
    assert.deepEqual(shown, { leds: [true, true], segments: 'bc' });
  });

  test('the session download replays headless to the same serial bytes as the console shows', async () => {
    await page.click('#pause');
    const { session, shown } = await page.evaluate(() => ({
      session: window.s3cev40.session(),
      shown: Array.from(document.getElementById('console').childNodes)
        .filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join(''),
    }));
    await page.click('#pause');
    assert.match(session, /^press 1$/m);
    assert.match(session, /^release left$/m);
    const file = path.join(ARTEFACTS, 'session.scn');
    fs.writeFileSync(file, session);
    const replay = spawnSync(SIM, ['--headless', '--script', file, '--uart-log', 'replay.txt'], { cwd: ARTEFACTS });
    assert.equal(replay.status, 0, 'the replay failed: ' + replay.stderr);
    assert.equal(shown, fs.readFileSync(path.join(ARTEFACTS, 'replay.txt')).toString('latin1'));
  });

  test('pause holds the picture, and the screenshot download is that picture', async () => {
    await page.click('#pause');
    const paused = await page.evaluate(() => window.s3cev40.seconds());
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 's3cev40-downloads-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#screenshot');
    const file = path.join(downloads, 's3cev40-panel.png');
    for (let tries = 0; tries < 100 && !fs.existsSync(file); ++tries) await new Promise((r) => setTimeout(r, 50));
    const shot = readGreyPng(file);
    fs.rmSync(downloads, { recursive: true, force: true });
    assert.deepEqual([shot.width, shot.height], [WIDTH, HEIGHT]);
    assert.equal(differingPixels(await canvasGreys(page), shot.greys), 0);
    assert.equal(await page.evaluate(() => window.s3cev40.seconds()), paused);
    await page.click('#pause');
  });

  test('after a reset, a sale with the keyboard prints the ticket again', async () => {
    const shownBefore = await page.evaluate(() => document.getElementById('console').textContent.length);
    await page.click('#reset');
    await page.evaluate(() => document.activeElement.blur());
    const person = new Person(page, true, shownBefore);
    await person.waitForConsole('Tolvane', 5);
    await person.play(SCRIPT, async () => {});
    assertSameTicket(ticketLines(await person.consoleText()), ticketLines(expected.serial));
  });

  // Quick taps (each let go of at once) with the mouse, then with the keyboard: the page
  // holds each for a tap's time, so the sales go through, and the session download has
  // each release where it took effect and replays to the console's bytes.
  for (const useKeyboard of [false, true]) {
    test('after a reset, a sale with quick taps ' + (useKeyboard ? 'on the keyboard' : 'of the mouse')
        + ' prints the ticket and replays', async () => {
      const shownBefore = await page.evaluate(() => document.getElementById('console').textContent.length);
      await page.click('#reset');
      await page.evaluate(() => document.activeElement.blur());
      const person = new Person(page, useKeyboard, shownBefore, true);
      await person.waitForConsole('Tolvane', 5);
      await person.play(SCRIPT, async () => {});
      assertSameTicket(ticketLines(await person.consoleText()), ticketLines(expected.serial));

      await page.click('#pause');
      const { session, shown } = await page.evaluate(() => ({
        session: window.s3cev40.session(),
        shown: document.getElementById('console').textContent,
      }));
      await page.click('#pause');
      const held = [];
      let since = null;
      for (const line of session.split('\n')) {
        if (line.startsWith('press ')) since = 0;
        else if (line.startsWith('wait ') && since !== null) since += seconds(line.slice(5));
        else if (line.startsWith('release ') && since !== null) {
          held.push(since);
          since = null;
        }
      }
      assert.equal(held.length, 5, session);
      for (const length of held) assert.ok(length >= 0.12, 'a tap held ' + length + 's in:\n' + session);
      const file = path.join(ARTEFACTS, 'tap-session.scn');
      fs.writeFileSync(file, session);
      const replay = spawnSync(SIM, ['--headless', '--script', file, '--uart-log', 'tap-replay.txt'], { cwd: ARTEFACTS });
      assert.equal(replay.status, 0, 'the replay failed: ' + replay.stderr);
      assert.equal(shown.slice(shownBefore),
        fs.readFileSync(path.join(ARTEFACTS, 'tap-replay.txt')).toString('latin1'));
    });
  }

  test('lines typed in the console reach the firmware, ended by a line feed', async () => {
    const shownBefore = await page.evaluate(() => document.getElementById('console').textContent.length);
    await page.click('#reset');
    await page.evaluate(() => document.activeElement.blur());
    const person = new Person(page, true, shownBefore);
    person.target = 4.5; // the start screen takes keys
    await person.waitUntilVirtual(person.target);
    await person.hold('2', 0.1); // configure: the time first, over the serial line
    for (const [prompt, answer] of [['  - Hora: ', '9'], ['  - Minuto: ', '5'], ['  - Segundo: ', '7']]) {
      await person.waitForConsole(prompt, 10);
      await page.type('#console-input', answer);
      await page.keyboard.press('Enter');
    }
    await person.waitForConsole('Introduzca nueva fecha', 10); // a valid time was read
    const session = await page.evaluate(() => window.s3cev40.session());
    assert.match(session, /^uart "9\\n"$/m);
    assert.equal(await page.$eval('#console-input', (input) => input.value), '');
  });
});
