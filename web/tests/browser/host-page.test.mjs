// The built host page and splash page: what must be there before any script runs.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { PUBLIC_DIR, useBrowserTestSite } from './setup.mjs'

const site = useBrowserTestSite({ csp: true })

const read = (name) => readFile(join(PUBLIC_DIR, name), 'utf8')

describe('host page', () => {
  it('is served as index.html, 200.html and 404.html, differing only in the payload time', async () => {
    const strip = (html) => html.replace(/,\d+,false\]<\/script>/, ',T,false]</script>')
    const index = await read('index.html')
    assert.equal(strip(await read('200.html')), strip(index))
    assert.equal(strip(await read('404.html')), strip(index))
  })

  it('holds the mount element, the boot ring with the nonce placeholder, the configuration and the payload in order', async () => {
    const html = await read('index.html')
    assert.match(html, /<html\s+lang="en"/)
    const order = ['<div id="__nuxt"></div>', '<div id="__nuxt-loader"><style nonce="__IW_STYLE_NONCE__">', '<div id="teleports"></div>', 'window.__NUXT__={};window.__NUXT__.config=', 'id="__NUXT_DATA__"']
    let at = -1
    for (const piece of order) {
      const next = html.indexOf(piece)
      assert.ok(next > at, `${piece} comes next`)
      at = next
    }
    assert.match(html, /data-ssr="false" id="__NUXT_DATA__">\[\{"prerenderedAt":1,"serverRendered":2\},\d+,false\]<\/script>/)
    const config = JSON.parse((await read('_nuxt/builds/latest.json')))
    assert.ok(html.includes(`buildId:"${config.id}"`))
    assert.match(html, /appVersion:"0.2.1"/)
  })

  it('paints the dark boot ring before any script runs', async () => {
    const browser = await site.launchBrowser()
    try {
      const page = await browser.context.newPage()
      await page.route('**/_nuxt/**', (route) => route.abort())
      await page.goto(`${site.origin}/`)
      const look = await page.evaluate(() => {
        const ring = getComputedStyle(document.querySelector('.iw-boot-ring'))
        return { body: getComputedStyle(document.body).backgroundColor, size: ring.width, animation: ring.animationDuration }
      })
      assert.deepEqual(look, { body: 'rgb(18, 18, 18)', size: '48px', animation: '0.9s' })
    } finally {
      await browser.close()
    }
  })
})

describe('splash page', () => {
  it('is static, carries the nonce placeholder and shows the mark, title, ring and hint', async () => {
    const html = await read('splashscreen.html')
    assert.doesNotMatch(html, /<script/)
    assert.match(html, /<style nonce="__IW_STYLE_NONCE__">/)
    assert.match(html, /<img class="mark" src="\/assets\/Pen Swirl final 2000.png" alt="">/)
    assert.match(html, /Opening your writing room…/)
    await readFile(join(PUBLIC_DIR, 'assets', 'Pen Swirl final 2000.png'))
  })

  it('renders under the host policy with its colours', async () => {
    const browser = await site.launchBrowser()
    try {
      const page = await browser.context.newPage()
      const violations = []
      page.on('console', (message) => message.type() === 'error' && violations.push(message.text()))
      await page.goto(`${site.origin}/splashscreen.html`)
      await page.waitForLoadState('networkidle')
      const look = await page.evaluate(() => ({
        background: getComputedStyle(document.body).backgroundColor,
        mark: document.querySelector('.mark').naturalWidth > 0,
      }))
      assert.deepEqual(look, { background: 'rgb(26, 20, 10)', mark: true })
      assert.deepEqual(violations, [])
    } finally {
      await browser.close()
    }
  })
})
