// The welcome splash under a stand-in desktop host, on a controlled clock: it covers "/" for 800 ms after
// mounting, opens the guest's story list, fades for 1,000 ms and is gone; the splash window is closed first
// and the update check starts without holding anything up.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { currentRoute, waitForMount, useBrowserTestSite } from './setup.mjs'

const site = useBrowserTestSite()

const START = new Date('2026-03-01T09:00:00Z')

/** Moves the page's paused clock on in small steps, letting real work (module loads) finish in between. */
async function advance(page, ms, step = 10) {
  for (let done = 0; done < ms; done += step) {
    await page.clock.runFor(step)
    await page.waitForTimeout(15)
  }
}

async function splashState(page) {
  return page.evaluate(() => {
    const splash = document.querySelector('.welcome-splash')
    return {
      route: window.location.hash.replace(/^#/, '') || '/',
      splash: splash ? (splash.classList.contains('welcome-splash--fading') ? 'fading' : 'shown') : 'gone',
    }
  })
}

describe('welcome splash', () => {
  it('opens the story list for a guest under the host 800 ms after mounting, then fades for 1,000 ms', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page } = await browser.openApp({
        desktopHost: { answers: { 'updater|check': { value: null } } },
        // Time stands still from the first script on: the app mounts and learns the sign-in state on promises.
        beforeLoad: async (page) => {
          // Installed clocks run until paused; pausing well ahead leaves room for a slow machine.
          await page.clock.install({ time: START })
          await page.clock.pauseAt(new Date(START.getTime() + 60_000))
        },
      })
      await page.waitForSelector('.welcome-splash')
      const mountedAt = await page.evaluate(() => Date.now())
      await page.waitForFunction(() => window.__ipcCalls.length === 2)
      assert.deepEqual(await page.evaluate(() => window.__ipcCalls.map((call) => call.command)), ['close_splashscreen', 'updater|check'])

      await advance(page, 780)
      assert.deepEqual(await splashState(page), { route: '/', splash: 'shown' })

      // The navigation loads the page's module (real time) and then waits for a frame (page time): step the
      // clock by 10 ms at a time, giving the module load up to a second of real time after each step.
      for (let step = 0; step < 30 && (await splashState(page)).route === '/'; step++) {
        await page.clock.runFor(10)
        await page.waitForFunction(() => !['', '#/'].includes(window.location.hash), null, { timeout: 1000 }).catch(() => {})
      }
      const navigatedAfter = (await page.evaluate(() => Date.now())) - mountedAt
      assert.ok(navigatedAfter >= 800 && navigatedAfter <= 900, `navigated ${navigatedAfter} ms after mounting`)
      assert.deepEqual(await splashState(page), { route: '/stories', splash: 'fading' })

      await advance(page, 900)
      assert.equal((await splashState(page)).splash, 'fading')
      await advance(page, 200)
      assert.deepEqual(await splashState(page), { route: '/stories', splash: 'gone' })
    } finally {
      await browser.close()
    }
  })

  it('never covers the landing route in a browser', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page } = await browser.openApp()
      await waitForMount(page)
      await page.waitForTimeout(1200)
      assert.deepEqual(await splashState(page), { route: '/', splash: 'gone' })
    } finally {
      await browser.close()
    }
  })

  it('does not come back when the host reloads a later route', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page } = await browser.openApp({ desktopHost: { answers: {} }, path: '/stories' })
      await waitForMount(page)
      assert.deepEqual(await splashState(page), { route: '/stories', splash: 'gone' })
      assert.equal(await currentRoute(page), '/stories')
    } finally {
      await browser.close()
    }
  })
})
