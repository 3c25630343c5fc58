// Serving the embedded front end: the lookup chain, response types, and the content security policy with
// its per-page style nonce.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { useDesktopApp, waitFor } from './harness.mjs';

const directives = (policy) => new Map(policy.split('; ').map((d) => [d.split(' ')[0], d.split(' ').slice(1)]));

// A page-side fetch: status, the headers that matter, and the body as text.
const fetchInPage = (app, url) =>
  app.evaluate(
    (url) =>
      fetch(url).then(async (r) => ({
        status: r.status,
        type: r.headers.get('content-type'),
        csp: r.headers.get('content-security-policy'),
        body: await r.text(),
      })),
    url,
  );

const withoutNonces = (html) => html.replace(/nonce="[^"]*"/g, 'nonce=""');

const securityErrors = (log) => log.split('\n').filter((line) => /SECURITY ERROR|Content Security Policy/i.test(line));

describe('the real app', () => {
  const desktop = useDesktopApp({ shared: true, ready: 'page' });

  test('serves the index page with the content security policy, and the page runs without a violation', async () => {
    const { app } = desktop;
    const page = await fetchInPage(app, '/index.html');
    assert.equal(page.status, 200);
    assert.equal(page.type, 'text/html');
    const policy = directives(page.csp);
    assert.deepEqual([...policy.keys()].sort(), [
      'connect-src', 'default-src', 'font-src', 'img-src', 'script-src', 'style-src',
    ]);
    assert.deepEqual(policy.get('default-src'), ["'self'"]);
    assert.deepEqual(policy.get('script-src').slice(0, 2), ["'self'", "'wasm-unsafe-eval'"]);
    assert.ok(policy.get('script-src').slice(2).every((s) => /^'sha256-[A-Za-z0-9+/]{43}='$/.test(s)));
    const nonce = policy.get('style-src').find((s) => s.startsWith("'nonce-"));
    assert.match(nonce, /^'nonce-[A-Za-z0-9+/]{24}'$/);
    assert.ok(!page.body.includes('__IW_STYLE_NONCE__'), 'the placeholder is filled');

    // The front end mounted (its module and inline scripts were allowed), and nothing was refused.
    await waitFor(() => app.evaluate(() => document.querySelector('#__nuxt')?.childElementCount > 0), {
      what: 'the front end to mount',
    });
    const evalRefused = await app.evaluate(() => {
      try {
        return eval('false');
      } catch {
        return true;
      }
    });
    assert.equal(evalRefused, true, 'the policy is in force');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(securityErrors(app.log()), []);
  });

  test('answers an unknown path such as "/stories" with the index page', async () => {
    const { app } = desktop;
    const [stories, index] = [await fetchInPage(app, '/stories'), await fetchInPage(app, '/index.html')];
    assert.equal(stories.status, 200);
    assert.equal(stories.type, 'text/html');
    assert.ok(stories.csp.includes("default-src 'self'"));
    assert.equal(withoutNonces(stories.body), withoutNonces(index.body));
  });
});

describe('the fixture site', () => {
  const desktop = useDesktopApp({ executable: 'inkwold-fixture', shared: true, ready: 'page' });

  test('follows the lookup chain: the path, then ".html", then "/index.html", then the index page', async () => {
    const { app } = desktop;
    const body = async (url) => (await fetchInPage(app, url)).body;
    assert.match(await body('/about'), /<p id="page">about.html<\/p>/);
    assert.match(await body('/guide'), /<p id="page">guide\/index.html<\/p>/);
    assert.match(await body('/guide/'), /<p id="page">guide\/index.html<\/p>/);
    assert.match(await body('/about.html?from=test#top'), /<p id="page">about.html<\/p>/);
    assert.match(await body('/stories'), /Fixture start page/);

    // A page load too (the fixture has no router of its own to race the navigation).
    await app.navigate('inkwold://localhost/stories');
    await app.waitForPage('/stories');
    assert.equal(await app.evaluate(() => document.title), 'Fixture start page');
    await app.navigate('inkwold://localhost/index.html');
    await app.waitForPage('/index.html');
  });

  test('decodes percent-encoded paths and types every response, so WebAssembly streams', async () => {
    const { app } = desktop;
    const spaced = await fetchInPage(app, '/two%20words.txt');
    assert.deepEqual(
      [spaced.status, spaced.type, spaced.body],
      [200, 'text/plain', 'Served from a path with a space in it.\n'],
    );
    assert.equal((await fetchInPage(app, '/module.js')).type, 'text/javascript');
    assert.equal((await fetchInPage(app, '/answer.wasm')).type, 'application/wasm');
    assert.equal((await fetchInPage(app, '/answer.wasm')).csp, null, 'only pages carry the policy');
    const answer = await app.evaluate(() =>
      WebAssembly.instantiateStreaming(fetch('/answer.wasm')).then(({ instance }) => instance.exports.answer()),
    );
    assert.equal(answer, 42);
  });

  test("runs the page's hashed inline script and its module", async () => {
    const { app } = desktop;
    assert.deepEqual(
      await app.evaluate(() => [window.fixtureInlineScriptRan, window.fixtureModuleRan]),
      [true, true],
    );
  });

  test('style rules: only elements with the nonce and el.style properties apply', async () => {
    const { app } = desktop;
    await app.navigate('inkwold://localhost/nonce.html');
    await app.waitForPage('/nonce.html');
    const before = app.log().length;
    // getComputedStyle brings styles up to date; no frame is awaited (a hidden window draws none).
    const seen = await app.evaluate(() => {
      const color = (el) => getComputedStyle(el).color;
      const served = document.querySelector('style');
      const add = (html) => {
        const holder = document.createElement('div');
        holder.innerHTML = html;
        document.body.append(holder);
        return holder.firstElementChild;
      };
      const styleElement = (css, nonce) => {
        const style = document.createElement('style');
        if (nonce !== undefined) style.nonce = nonce;
        style.textContent = css;
        document.head.append(style);
      };
      const withNonce = add('<p id="with-nonce">with nonce</p>');
      styleElement('#with-nonce { color: rgb(7, 8, 9) }', served.nonce);
      const withoutNonce = add('<p id="without-nonce">without nonce</p>');
      styleElement('#without-nonce { color: rgb(10, 11, 12) }');
      const viaInnerHtml = add('<p style="color: rgb(13, 14, 15)">innerHTML</p>');
      const viaSetAttribute = add('<p>setAttribute</p>');
      viaSetAttribute.setAttribute('style', 'color: rgb(16, 17, 18)');
      const viaProperty = add('<p>el.style</p>');
      viaProperty.style.color = 'rgb(19, 20, 21)';
      return {
        nonce: served.nonce,
        nonceAttribute: served.getAttribute('nonce'),
        servedStyle: color(document.getElementById('by-served-style')),
        markupAttribute: color(document.getElementById('by-markup-attribute')),
        withNonce: color(withNonce),
        withoutNonce: color(withoutNonce),
        viaInnerHtml: color(viaInnerHtml),
        viaSetAttribute: color(viaSetAttribute),
        viaProperty: color(viaProperty),
      };
    });
    assert.match(seen.nonce, /^[A-Za-z0-9+/]{24}$/, 'the served style element carries a fresh nonce');
    assert.equal(seen.nonceAttribute, '', 'and hides it from the attribute');
    assert.equal(seen.servedStyle, 'rgb(1, 2, 3)');
    assert.equal(seen.withNonce, 'rgb(7, 8, 9)');
    assert.equal(seen.viaProperty, 'rgb(19, 20, 21)');
    for (const dropped of ['markupAttribute', 'withoutNonce', 'viaInnerHtml', 'viaSetAttribute']) {
      assert.equal(seen[dropped], 'rgb(0, 0, 0)', `${dropped} is dropped`);
    }
    await waitFor(() => securityErrors(app.log().slice(before)).length >= 3, {
      what: 'the refusals in the console',
    });

    await app.navigate('inkwold://localhost/nonce.html');
    await app.waitForPage('/nonce.html');
    const again = await app.evaluate(() => document.querySelector('style').nonce);
    assert.notEqual(again, seen.nonce, 'each served page has its own nonce');
  });
});
