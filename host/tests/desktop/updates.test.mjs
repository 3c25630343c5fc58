// The update prompt: when the release feed offers a version newer than the running one, the front end asks
// whether to install it in a native dialog; an equal version asks nothing. The test build reads the feed's
// address and the release key from "test-updater.json" in the data folder, so a loopback feed stands in.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { slow, useDesktopApp, waitFor, windowTree } from './harness.mjs';

const run = promisify(execFile);
const RUNNING_VERSION = '0.2.1';

async function releaseKey() {
  const dir = await mkdtemp(path.join(tmpdir(), 'inkwold-release-key-'));
  try {
    await run('minisign', ['-G', '-W', '-p', path.join(dir, 'key.pub'), '-s', path.join(dir, 'key.sec')]);
    return (await readFile(path.join(dir, 'key.pub'), 'utf8')).split('\n')[1].trim();
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** A loopback release feed announcing `version`; counts how often it was asked. */
async function startFeed(version) {
  const feed = { requests: 0 };
  feed.server = createServer((request, response) => {
    if (request.url !== '/api/release/latest') {
      response.writeHead(404).end();
      return;
    }
    feed.requests += 1;
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify({
      version,
      notes: 'Faster saves.',
      pub_date: '2026-12-01T00:00:00Z',
      platforms: { 'linux-x86_64': { url: 'https://127.0.0.1/never-downloaded', signature: 'unused by the check' } },
    }));
  });
  await new Promise((resolve) => feed.server.listen(0, '127.0.0.1', resolve));
  feed.endpoint = `http://127.0.0.1:${feed.server.address().port}/api/release/latest`;
  return feed;
}

const promptShown = async () => (await windowTree()).includes('"Update available"');

describe('the update prompt', () => {
  const desktop = useDesktopApp();
  let pubkey;
  before(async () => {
    pubkey = await releaseKey();
  });

  async function launchAgainst(feed) {
    const { appDataDir } = desktop.home;
    await mkdir(appDataDir, { recursive: true });
    await writeFile(path.join(appDataDir, 'test-updater.json'), JSON.stringify({ endpoint: feed.endpoint, pubkey }));
    return desktop.launch();
  }

  for (const { version, prompts } of [
    { version: '0.2.2', prompts: true },
    { version: RUNNING_VERSION, prompts: false },
  ]) {
    test(`a feed offering ${version} ${prompts ? 'brings' : 'does not bring'} the prompt`, async (t) => {
      const feed = await startFeed(version);
      t.after(() => feed.server.close());
      await launchAgainst(feed);
      await waitFor(() => feed.requests > 0, { ...slow, what: 'the update check to ask the feed' });
      if (prompts) {
        await waitFor(promptShown, { ...slow, what: 'the update prompt' });
      } else {
        // The answer needs a moment to reach the page and the page a moment to ask; give it more than enough.
        await new Promise((resolve) => setTimeout(resolve, 3_000));
        assert.equal(await promptShown(), false);
      }
    });
  }
});
