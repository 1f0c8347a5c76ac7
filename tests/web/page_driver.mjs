// Driving the web page in Chromium: a static server for build/web, Chromium's flags, and
// a person who presses keys and buttons at the virtual times a scenario script gives.
// Shared by the page's test and its benchmark.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

export function serve(dir) {
  const server = http.createServer((request, response) => {
    const file = path.join(dir, path.normalize(decodeURIComponent(request.url.split('?')[0])).replace(/^(\.\.[/\\])+/, ''));
    fs.readFile(file.endsWith('/') ? file + 'index.html' : file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' }).end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function chromiumArgs(userDataDir) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + userDataDir, '--window-size=1024,900'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

export function seconds(text) {
  const match = /^(\d+(?:\.\d+)?)(ms|s)?$/.exec(text);
  assert.ok(match, 'duration ' + text);
  return Number(match[1]) * (match[2] === 'ms' ? 1e-3 : 1);
}

function unescape(text) {
  return text.replace(/\\(n|t|\\|")/g, (_, c) => ({ n: '\n', t: '\t', '\\': '\\', '"': '"' })[c]);
}

// A person at the page: presses with the mouse or the keyboard at the virtual times of the
// script's lines, and reads the console pane (what the firmware sent, not what was typed).
// A person who taps lets go at once (the page holds a tap long enough for the firmware).
export class Person {
  // `from`: how much of the console pane came before this person's session.
  constructor(page, useKeyboard, from = 0, taps = false) {
    this.page = page;
    this.useKeyboard = useKeyboard;
    this.target = 0;
    this.from = from;
    this.taps = taps;
  }

  virtualTime() {
    return this.page.evaluate(() => window.s3cev40.seconds());
  }

  async waitUntilVirtual(when) {
    await this.page.waitForFunction((t) => window.s3cev40.seconds() >= t, { polling: 5, timeout: 120000 }, when);
  }

  // Keeps an input held for `duration` of virtual time from when it went down, even when
  // this person runs late on the script's timeline.
  async holdFor(duration) {
    this.target = Math.max(this.target, await this.virtualTime()) + duration;
    await this.waitUntilVirtual(this.target);
  }

  async hold(input, duration) {
    const letGo = async (up) => {
      if (this.taps) {
        await up();
        await this.holdFor(duration);
      } else {
        await this.holdFor(duration);
        await up();
      }
    };
    if (this.useKeyboard) {
      const key = input === 'left' ? 'ArrowLeft' : input === 'right' ? 'ArrowRight' : input;
      await this.page.keyboard.down(key);
      await letGo(() => this.page.keyboard.up(key));
      return;
    }
    const selector = input === 'left' || input === 'right' ? '#button-' + input : '#key-' + input;
    const element = await this.page.$(selector);
    await element.evaluate((e) => e.scrollIntoView({ block: 'center' }));
    const box = await element.boundingBox();
    await this.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await this.page.mouse.down();
    await letGo(() => this.page.mouse.up());
  }

  async consoleText() {
    const text = await this.page.evaluate(() => {
      const pane = document.getElementById('console');
      return Array.from(pane.childNodes).filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join('');
    });
    return text.slice(this.from);
  }

  async waitForConsole(text, timeout) {
    await this.page.waitForFunction((wanted, from) => document.getElementById('console').textContent.slice(from).includes(wanted),
      { polling: 50, timeout: timeout * 1000 + 30000 }, text, this.from);
  }

  // Runs the script's key, button and wait lines; `onScreenshot` is called at its
  // screenshot line. Expectations are the headless run's to check.
  async play(script, onScreenshot) {
    for (const line of fs.readFileSync(script, 'utf8').split('\n')) {
      const words = line.replace(/#.*/, '').trim().split(/\s+/).filter(Boolean);
      if (words[0] === 'wait') {
        // From when the line before ended (a late press moves the rest of the timeline).
        this.target += seconds(words[1]);
        await this.waitUntilVirtual(this.target);
      } else if (words[0] === 'key' || words[0] === 'button') {
        await this.hold(words[1], words[2] === 'hold' ? seconds(words[3]) : 0.1);
      } else if (words[0] === 'wait-uart') {
        const quoted = /"((?:[^"\\]|\\.)*)"(?:\s+timeout\s+(\S+))?/.exec(line);
        await this.waitForConsole(unescape(quoted[1]), quoted[2] ? seconds(quoted[2]) : 30);
      } else if (words[0] === 'screenshot') {
        await onScreenshot();
      }
    }
  }
}

