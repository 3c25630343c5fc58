// A page module that fails to load: the app reloads once at the target route (after the "#"), and when the
// module fails again straight after, the error page shows instead of another reload.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { waitForMount, useBrowserTestSite } from './setup.mjs'

const site = useBrowserTestSite()

/** The script modules that a navigation from "/feedback" to "/download" loads: the download page's own. */
async function modulesOfDownloadPage() {
  const browser = await site.launchBrowser()
  try {
    const { page } = await browser.openApp({ path: '/feedback' })
    await waitForMount(page)
    const loaded = []
    page.on('request', (request) => request.url().endsWith('.js') && loaded.push(request.url()))
    await page.evaluate(() => {
      window.location.hash = '#/download'
    })
    await page.waitForFunction(() => document.querySelector('.download') !== null)
    return loaded
  } finally {
    await browser.close()
  }
}

describe('failed page module', () => {
  it('reloads once at the target route, then shows the error page', async () => {
    const pageModules = await modulesOfDownloadPage()
    assert.ok(pageModules.length > 0)
    const browser = await site.launchBrowser()
    try {
      const { page } = await browser.openApp({ path: '/feedback' })
      await waitForMount(page)
      await page.route('**/_nuxt/*.js', (route) => (pageModules.includes(route.request().url()) ? route.abort() : route.continue()))
      let loads = 0
      page.on('load', () => loads++)

      await page.evaluate(() => {
        window.location.hash = '#/download'
      })
      await page.waitForFunction(() => document.body.textContent.includes('500'), null, { timeout: 15000 })
      assert.equal(loads, 1, 'exactly one reload')
      assert.equal(new URL(page.url()).hash, '#/download')
      assert.equal(JSON.parse(await page.evaluate(() => sessionStorage.getItem('iw-chunk-reload'))).path, '/download')
    } finally {
      await browser.close()
    }
  })
})
