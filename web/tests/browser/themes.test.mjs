// Themes survive a reload, and applying themes under the desktop host's content security policy (style nonce,
// no inline styles) reports no violation.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { cspViolations, waitForMount, useBrowserTestSite } from './setup.mjs'

const site = useBrowserTestSite({ csp: true })

const GUEST = { 'iw-local-stories': '1' }

/** The colours the page shows: the app's background and the theme element, if any. */
function look(page) {
  return page.evaluate(() => ({
    background: getComputedStyle(document.querySelector('.v-application')).backgroundColor,
    themeElements: document.querySelectorAll('#iw-theme-style').length,
    themeLast: document.head.lastElementChild?.id === 'iw-theme-style',
  }))
}

async function chooseTheme(page, label) {
  await page.getByRole('button', { name: 'Theme' }).click()
  await page.getByRole('option', { name: label }).or(page.getByText(label, { exact: true })).first().click()
}

describe('themes', () => {
  it('start with the default colours, apply a chosen theme at once and restore it after a reload', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page, consoleLines } = await browser.openApp({ storage: GUEST, path: '/stories' })
      await waitForMount(page)
      assert.deepEqual(await look(page), { background: 'rgb(26, 20, 10)', themeElements: 0, themeLast: false })

      await chooseTheme(page, 'Midnight')
      await chooseTheme(page, 'Chalk')
      assert.deepEqual(await look(page), { background: 'rgb(244, 244, 244)', themeElements: 1, themeLast: true })
      assert.equal(await page.evaluate(() => localStorage.getItem('iw-theme')), 'chalk')

      await page.reload()
      await waitForMount(page)
      await page.waitForSelector('#iw-theme-style', { state: 'attached' })
      assert.deepEqual(await look(page), { background: 'rgb(244, 244, 244)', themeElements: 1, themeLast: true })

      await chooseTheme(page, 'Ink & Gold')
      assert.equal(await page.evaluate(() => localStorage.getItem('iw-theme')), 'ink-gold')
      assert.equal((await look(page)).background, 'rgb(26, 20, 10)')

      assert.deepEqual(await cspViolations(page), [])
      assert.deepEqual(consoleLines.filter((line) => line.type === 'error'), [])
    } finally {
      await browser.close()
    }
  })

  it('fall back to the default for a damaged stored id', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page } = await browser.openApp({ storage: { ...GUEST, 'iw-theme': 'sepia' }, path: '/stories' })
      await waitForMount(page)
      await page.waitForSelector('#iw-theme-style', { state: 'attached' })
      assert.equal((await look(page)).background, 'rgb(26, 20, 10)')
    } finally {
      await browser.close()
    }
  })
})
