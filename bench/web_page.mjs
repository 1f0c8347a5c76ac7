// Benchmark of the web page (run by hand, after the build):
//   node bench/web_page.mjs [build/web]
// Prints the page's size (as served, and gzip-compressed), the time from navigation to the
// first picture of the start screen, and the CPU the tab's renderer process and all of
// Chromium use while the scale stands idle and during a sale (from /proc, per cent of one
// core), in headless Chromium on this machine.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(top, 'tests/web/package.json'));
const puppeteer = require('puppeteer-core');
const { chromiumArgs, Person, serve } = await import(path.join(top, 'tests/web/page_driver.mjs'));

const webDir = path.resolve(process.argv[2] || path.join(top, 'build/web'));
const TICKS = 100; // clock ticks a second, as /proc counts them (USER_HZ)

function pageSize() {
  let plain = 0, gzipped = 0;
  for (const name of fs.readdirSync(webDir)) {
    const bytes = fs.readFileSync(path.join(webDir, name));
    plain += bytes.length;
    gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { plain, gzipped };
}

function descendants(pid) {
  const all = fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name));
  const parent = new Map();
  for (const p of all) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      parent.set(Number(p), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const tree = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, pp] of parent) if (!tree.has(p) && tree.has(pp)) tree.add(p), (grew = true);
  }
  return [...tree];
}

// CPU seconds so far of Chromium's processes, and of its renderers alone.
function cpuSeconds(browserPid) {
  let all = 0, renderer = 0;
  for (const pid of descendants(browserPid)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const seconds = (Number(fields[11]) + Number(fields[12])) / TICKS;
      all += seconds;
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) renderer += seconds;
    } catch {}
  }
  return { all, renderer };
}

async function measure(browserPid, during) {
  const before = cpuSeconds(browserPid), start = process.hrtime.bigint();
  await during();
  const wall = Number(process.hrtime.bigint() - start) / 1e9, after = cpuSeconds(browserPid);
  const percent = (key) => ((100 * (after[key] - before[key])) / wall).toFixed(1);
  return `renderer ${percent('renderer')} %, all of Chromium ${percent('all')} % of a core over ${wall.toFixed(1)} s`;
}

const size = pageSize();
console.log(`page: ${(size.plain / 1024).toFixed(0)} KiB as served, ${(size.gzipped / 1024).toFixed(0)} KiB gzip-compressed (${webDir})`);
const server = await serve(webDir);
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 's3cev40-bench-'));
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: false,
  args: chromiumArgs(userDataDir), defaultViewport: { width: 1024, height: 900 } });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => window.s3cev40 && window.s3cev40.startScreenMs !== null, { timeout: 60000 });
  console.log(`navigation to the start screen's first picture: ${(await page.evaluate(() => window.s3cev40.startScreenMs)).toFixed(0)} ms`);
  const pid = browser.process().pid;
  await new Promise((r) => setTimeout(r, 2000));
  console.log('idle at the start screen: ' + await measure(pid, () => new Promise((r) => setTimeout(r, 10000))));
  await page.click('#reset');
  const person = new Person(page, false);
  console.log('a sale (the page test\'s, from reset to the ticket, with the driver polling every 5 ms): '
    + await measure(pid, () => person.play(path.join(top, 'tests/web/page_sale.scn'), async () => {})));
  // The same sale up to the button, then the weighing and the ticket with no driver.
  const script = fs.readFileSync(path.join(top, 'tests/web/page_sale.scn'), 'utf8');
  const upToButton = path.join(os.tmpdir(), 's3cev40-bench-sale.scn');
  fs.writeFileSync(upToButton, script.slice(0, script.indexOf('\n', script.indexOf('button left')) + 1));
  await page.click('#reset');
  await new Person(page, false).play(upToButton, async () => {});
  console.log('the weighing and the ticket after the button, untouched: '
    + await measure(pid, () => new Promise((r) => setTimeout(r, 8000))));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
