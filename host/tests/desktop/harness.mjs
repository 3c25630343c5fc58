// Drives the real host under WebKitWebDriver: one driver on a free 127.0.0.1 port per app, a session whose
// browser binary is a host executable of build/host-test, fresh XDG data, cache and config homes, page
// scripts run through the WebDriver protocol, the app's console read from its standard output (test builds
// write console messages there), the windows read with xwininfo and xdotool. close() ends the session and kills every
// process the driver started. A test file starts what it needs through one call of useDesktopApp().
import { spawn, execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { mkdir, mkdtemp, readdir, readFile, readlink, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, afterEach, before, beforeEach } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// IW_HOST_BUILD_DIR points the tests at a private test build of the host.
export const buildDir = process.env.IW_HOST_BUILD_DIR
  ? path.resolve(process.env.IW_HOST_BUILD_DIR)
  : path.join(repoRoot, 'build/host-test');
export const appIdentifier = 'com.inkwold.desktop';
const webDriverBinary = '/usr/bin/WebKitWebDriver';
const testFonts = path.join(repoRoot, 'scripts/test-fonts.conf');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waiting options for what the front end shows: a loaded machine may take several seconds to run its scripts. */
export const slow = { timeout: 45_000, interval: 200 };

// Polls until check() returns a truthy value, which it returns; throws after the timeout.
export async function waitFor(check, { timeout = 10_000, interval = 100, what = 'a condition', describe } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what} (last: ${describe ? describe() : last})`);
    }
    await sleep(interval);
  }
}

// A check for waitFor: the process has ended (gone, or a zombie its parent has not reaped yet).
export const processGone = (pid) => () =>
  !existsSync(`/proc/${pid}`) || /State:\s+Z/.test(readFileSync(`/proc/${pid}/status`, 'utf8'));

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Fresh temporary XDG data, cache and config homes; appDataDir is the app's folder below the data home, and
// the config home names downloadDir as the user's download folder.
export async function makeDataHome() {
  const root = await mkdtemp(path.join(tmpdir(), 'inkwold-desktop-'));
  const home = {
    root,
    dataHome: path.join(root, 'data'),
    cacheHome: path.join(root, 'cache'),
    configHome: path.join(root, 'config'),
    downloadDir: path.join(root, 'downloads'),
  };
  for (const dir of [home.dataHome, home.cacheHome, home.configHome, home.downloadDir]) {
    await mkdir(dir, { recursive: true });
  }
  await writeFile(path.join(home.configHome, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${home.downloadDir}"\n`);
  return { ...home, appDataDir: path.join(home.dataHome, appIdentifier) };
}

export const homeEnvironment = (home) => ({
  XDG_DATA_HOME: home.dataHome,
  XDG_CACHE_HOME: home.cacheHome,
  XDG_CONFIG_HOME: home.configHome,
});

/**
 * The screen's window tree as xwininfo prints it. A window that closes while xwininfo walks the tree fails the walk
 * ("Bad Window"), so a failed walk is taken again.
 */
export async function windowTree() {
  const run = promisify(execFile);
  for (let attempt = 1; ; attempt++) {
    try {
      return (await run('xwininfo', ['-root', '-tree'])).stdout;
    } catch (failure) {
      if (attempt === 5) throw failure;
    }
  }
}

// The viewable top-level windows titled "Inkwold", with their geometry.
export async function appWindows() {
  const run = promisify(execFile);
  const stdout = await windowTree();
  const ids = [...stdout.matchAll(/^\s*(0x[0-9a-f]+) "Inkwold":/gm)].map((match) => match[1]);
  const windows = [];
  for (const id of ids) {
    // The geometry comes from the same reading as the map state: the tree may list a window before it is placed.
    const info = await run('xwininfo', ['-id', id]).catch(() => ({ stdout: '' }));
    if (!/Map State: IsViewable/.test(info.stdout)) continue;
    const field = (name) => Number(info.stdout.match(new RegExp(`${name}:\\s+(-?\\d+)`))?.[1]);
    const [x, y] = [field('Absolute upper-left X'), field('Absolute upper-left Y')];
    windows.push({ id, x, y, width: field('Width'), height: field('Height') });
  }
  return windows;
}

/** The id of a viewable top-level window with exactly this title (such as a native dialog), if any. */
export async function windowTitled(title) {
  const run = promisify(execFile);
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => ({ stdout: '' }));
  return stdout.trim().split('\n').filter(Boolean)[0];
}

export const isSplash = (w) => w.width === 420 && w.height === 320;
export const isMain = (w) => w.width === 1280 && w.height === 800;

class WebDriverClient {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
  }

  async request(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(60_000),
    });
    const reply = await response.json().catch(() => ({}));
    if (!response.ok) {
      const { error, message } = reply.value ?? {};
      throw new Error(`WebDriver ${method} ${route}: ${response.status} ${error ?? ''} ${message ?? ''}`);
    }
    return reply.value;
  }
}

export class DesktopApp {
  static async launch({ executable = 'inkwold', home } = {}) {
    const app = new DesktopApp();
    app.home = home ?? (await makeDataHome());
    app.ownsHome = !home;
    app.output = [];
    app.port = await freePort();
    app.driver = spawn(webDriverBinary, [`--port=${app.port}`, '--host=local'], {
      // The app sees only the fonts scripts/setup installs, so pages measure the same on every machine.
      env: { ...process.env, ...homeEnvironment(app.home), FONTCONFIG_FILE: testFonts },
      // Its own process group, so close() can end the driver, the app and the app's web processes together.
      detached: true,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    app.exited = new Promise((resolve) => app.driver.once('exit', resolve));
    for (const stream of [app.driver.stdout, app.driver.stderr]) {
      stream.setEncoding('utf8');
      stream.on('data', (chunk) => app.output.push(chunk));
    }
    try {
      app.client = new WebDriverClient(app.port);
      await waitFor(() => app.client.request('GET', '/status').then((s) => s.ready), {
        what: 'WebKitWebDriver to listen',
      });
      const session = await app.client.request('POST', '/session', {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: path.join(buildDir, executable), args: [] },
          },
        },
      });
      app.session = `/session/${session.sessionId}`;
      await app.client.request('POST', `${app.session}/timeouts`, { script: 60_000 });
      app.startedAt = Date.now();
    } catch (error) {
      await app.close();
      throw new Error(`${error.message}\n--- driver and app output ---\n${app.log()}`);
    }
    return app;
  }

  // Runs fn (a function, serialised with its source) in the page with the arguments; awaits the promise it
  // returns and answers its value. A rejection in the page throws here, its value in the message.
  async evaluate(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (thrown) => done({ thrown: String(thrown && thrown.stack || thrown) }));`;
    const result = await this.client.request('POST', `${this.session}/execute/async`, { script, args });
    if (result && 'thrown' in result) throw new Error(`page script failed: ${result.thrown}`);
    return result?.value;
  }

  // One call through the injected IPC object: { ok: value } or { error, errorType } as the page saw them.
  invoke(command, args) {
    return this.evaluate(
      (command, args) =>
        window.__INKWOLD_IPC__.invoke(command, args).then(
          (value) => ({ ok: value === undefined ? '<undefined>' : value }),
          (error) => ({ error: typeof error === 'string' ? error : String(error), errorType: typeof error }),
        ),
      command,
      args,
    );
  }

  // Waits until the page has loaded, and is the one at pathname when one is given.
  async waitForPage(pathname) {
    let seen;
    return waitFor(
      async () => {
        seen = await this.evaluate(() => ({ state: document.readyState, href: location.href, path: location.pathname }));
        return seen.state === 'complete' && (!pathname || seen.path === pathname);
      },
      { what: `the page ${pathname ?? ''} to load`, describe: () => JSON.stringify(seen) },
    );
  }

  async navigate(url) {
    await this.client.request('POST', `${this.session}/url`, { url });
  }

  async currentUrl() {
    return this.client.request('GET', `${this.session}/url`);
  }

  log() {
    return this.output.join('');
  }

  // The app's process id: the driver's child running a host executable.
  async appPid() {
    const children = [];
    for (const task of await readdir(`/proc/${this.driver.pid}/task`)) {
      const listed = await readFile(`/proc/${this.driver.pid}/task/${task}/children`, 'utf8').catch(() => '');
      children.push(...listed.split(' ').filter(Boolean).map(Number));
    }
    for (const pid of children) {
      const exe = await readlink(`/proc/${pid}/exe`).catch(() => '');
      if (exe.startsWith(buildDir + path.sep)) return pid;
    }
    return undefined;
  }

  // Safe to call again: a test may close an app early (to restart it) and its set-up closes it once more.
  close() {
    this.closing ??= this.#stop();
    return this.closing;
  }

  async #stop() {
    if (this.session) {
      await this.client.request('DELETE', this.session).catch(() => {});
      this.session = undefined;
    }
    if (this.driver.exitCode === null && this.driver.signalCode === null) {
      try {
        process.kill(-this.driver.pid, 'SIGTERM');
      } catch {}
      const stopped = await Promise.race([this.exited.then(() => true), sleep(5_000).then(() => false)]);
      if (!stopped) {
        try {
          process.kill(-this.driver.pid, 'SIGKILL');
        } catch {}
        await this.exited;
      }
    }
    // Whatever the driver started in its group and left behind.
    try {
      process.kill(-this.driver.pid, 'SIGKILL');
    } catch {}
    if (this.ownsHome) await rm(this.home.root, { recursive: true, force: true });
  }
}

/** Waits until the index page has loaded and the welcome splash has opened the guest's story list. */
export async function waitForStoryList(app) {
  await app.waitForPage('/index.html');
  await waitFor(() => app.evaluate(() => location.hash === '#/stories' && !document.querySelector('.welcome-splash')), {
    ...slow,
    what: 'the welcome splash to open the story list',
  });
}

// How far a shared app has come before the tests run.
const readiness = {
  launched: async () => {},
  page: (app) => app.waitForPage('/index.html'),
  'story list': waitForStoryList,
  // The main window on screen in place of the splash, as clicks need.
  'main window': async (app) => {
    await app.waitForPage('/index.html');
    await app.invoke('close_splashscreen');
  },
};

/**
 * The set-up every desktop test file shares, called at the top of a file or of a describe(). Each test has a fresh
 * data home, `desktop.home` (see makeDataHome); `desktop.launch()` starts the app on it, again after a close as a
 * restart does; after the test every app launched is closed and the home removed.
 * Options:
 * - `executable`: the host executable of build/host-test, 'inkwold' or 'inkwold-fixture' (the fixture site);
 * - `shared`: one home and one app, `desktop.app`, for all the tests instead, launched before them and, as `ready`
 *   says, left 'launched', or waited for until its 'page' has loaded, the welcome splash has opened the
 *   'story list', or the 'main window' has taken the splash's place.
 */
export function useDesktopApp({ executable = 'inkwold', shared = false, ready = 'launched' } = {}) {
  const launches = [];
  const desktop = {
    home: null,
    app: null,
    launch() {
      const launching = DesktopApp.launch({ executable, home: desktop.home });
      launches.push(launching);
      return launching;
    },
  };

  const makeHome = async () => {
    desktop.home = await makeDataHome();
  };
  const closeAll = async () => {
    for (const launching of launches.splice(0)) await (await launching.catch(() => undefined))?.close();
    if (desktop.home) await rm(desktop.home.root, { recursive: true, force: true });
    desktop.home = null;
  };

  if (shared) {
    before(async () => {
      await makeHome();
      desktop.app = await desktop.launch();
      await readiness[ready](desktop.app);
    });
    after(closeAll);
  } else {
    beforeEach(makeHome);
    afterEach(closeAll);
  }
  return desktop;
}
