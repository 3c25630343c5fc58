// Account pages against the identity provider's emulator and the service stand-in: signing up lands on the
// new profile, an edit of it survives a reload, the menu bar and the drawer follow the session, and signing
// out and in again works through the real pages; a reset request reaches the provider.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { currentRoute, useBrowserTestSite, waitForMount, waitForRoute } from './setup.mjs'

const PASSWORD = 'long enough secret'

const site = useBrowserTestSite({ accounts: true })

/** Opens the app at `path` with the provider and the web API routed to the emulator and the stand-in. */
async function openRouted(browser, path) {
  const opened = await browser.openApp({ path })
  await waitForMount(opened.page)
  await waitForRoute(opened.page, path)
  return opened
}

async function waitForStandin(check, what, timeout = 15000) {
  const deadline = Date.now() + timeout
  while (!check()) {
    if (Date.now() > deadline) assert.fail(`the stand-in never saw ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

describe('account pages in a browser', () => {
  it('sign up, edit the profile, toggle the drawer, sign out and sign in again', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page } = await openRouted(browser, '/signup')
      const bar = page.locator('.menu-bar')
      await bar.getByRole('button', { name: 'Log In' }).waitFor()
      assert.equal(await page.locator('.drawer-collapse').count(), 0)

      const form = page.locator('.signup-form')
      await form.getByLabel('Email').fill('quill@example.com')
      await form.getByLabel('Password', { exact: true }).fill(PASSWORD)
      await form.getByLabel('Confirm Password').fill(PASSWORD)
      await form.getByLabel('Display Name').fill('Ada Quill')
      await form.getByRole('button', { name: 'Sign Up' }).click()
      await page.waitForFunction(() => /^#\/[^/]+\/profile$/.test(window.location.hash), null, { timeout: 20000 })
      const uid = (await currentRoute(page)).split('/')[1]
      assert.equal(site.standin.state.profiles.get(uid).display_name, 'Ada Quill')
      await page.locator('.profile-page .v-card-title', { hasText: 'Ada Quill' }).waitFor()

      // Signed in: the avatar replaces the sign-in links, and the drawer opens on this wide window.
      await page.locator('#user-avatar').waitFor()
      assert.equal(await bar.getByRole('button', { name: 'Log In' }).count(), 0)
      const toggle = page.locator('.drawer-collapse')
      await page.getByRole('button', { name: 'Collapse Your Work' }).click()
      await page.getByRole('button', { name: 'Expand Your Work' }).waitFor()
      await toggle.click()
      await page.getByRole('button', { name: 'Collapse Your Work' }).waitFor()

      // The editor saves each field on its own; the profile page shows the result after a reload.
      await page.getByRole('button', { name: 'Edit profile' }).click()
      await waitForRoute(page, '/update-profile')
      await page.getByLabel('Bio').fill('Writes long sagas.')
      await page.getByLabel('Bio').press('Enter')
      await page.getByLabel('Phone').fill(' 555 0100 ')
      await page.getByLabel('Phone').press('Tab')
      const stored = () => site.standin.state.profiles.get(uid)
      await waitForStandin(() => stored().description === 'Writes long sagas.' && stored().contact?.phone === '555 0100', 'the profile edits')
      await page.evaluate((target) => { window.location.hash = `#${target}` }, `/${uid}/profile`)
      await page.reload()
      await waitForMount(page)
      await page.locator('.profile-page', { hasText: 'Writes long sagas.' }).waitFor()

      // Log Out leaves for the sign-in page; signing in again opens the story list (no story was open).
      await page.locator('#user-avatar').click()
      await page.locator('.v-overlay__content .v-list-item', { hasText: 'Log Out' }).click()
      await waitForRoute(page, '/login')
      await bar.getByRole('button', { name: 'Log In' }).waitFor()
      const box = page.locator('.login-box')
      await box.getByLabel('Email').fill('quill@example.com')
      await box.getByLabel('Password').fill('not the password')
      await box.getByRole('button', { name: 'Sign In' }).click()
      await box.locator('.v-alert').first().waitFor()
      await box.getByLabel('Password').fill(PASSWORD)
      await box.getByRole('button', { name: 'Sign In' }).click()
      await waitForRoute(page, '/stories', 20000)
      await page.locator('#user-avatar').waitFor()
    } finally {
      await browser.close()
    }
  })

  it('a reset request reaches the provider, and an unknown address reads the same', async () => {
    const browser = await site.launchBrowser()
    try {
      await fetch(`${site.standin.url}/api/signup`, {
        method: 'POST',
        body: JSON.stringify({ email: 'forgetful@example.com', password: PASSWORD, display_name: 'Forgetful' }),
      })
      const { page } = await openRouted(browser, '/reset')
      const sent = 'If an account exists for that email, a password reset link has been sent.'
      for (const email of ['forgetful@example.com', 'nobody@example.com']) {
        await page.getByLabel('Email').fill(email)
        await page.getByRole('button', { name: 'Send Reset Email' }).click()
        await page.getByText(sent).waitFor()
        assert.equal(await page.getByLabel('Email').count(), 0)
        await page.reload()
        await waitForMount(page)
      }
      const codes = await (await fetch(`${site.services.emulator.url}/emulator/v1/projects/${site.services.emulator.projectId}/oobCodes`)).json()
      assert.deepEqual(codes.oobCodes.map(({ email, requestType }) => [email, requestType]), [['forgetful@example.com', 'PASSWORD_RESET']])
    } finally {
      await browser.close()
    }
  })

  it('every Tab stop of the library has a name, and the avatar menu opens from the keyboard', async () => {
    const account = await site.createAccount({ email: 'keys@example.com', displayName: 'Key Writer' })
    const browser = await site.launchBrowser()
    try {
      const { page } = await browser.openApp({ path: '/stories', as: account })
      await waitForMount(page)
      await page.locator('#user-avatar').waitFor({ timeout: 15000 })
      await page.locator('.story-library').waitFor({ timeout: 15000 })
      const stops = []
      for (let step = 0; step < 40; step++) {
        await page.keyboard.press('Tab')
        stops.push(await page.evaluate(() => {
          const element = document.activeElement
          if (!element || element === document.body) return null
          const labelled = element.getAttribute('aria-labelledby')
          const name = element.getAttribute('aria-label') || (labelled && document.getElementById(labelled)?.textContent)
            || element.labels?.[0]?.textContent || element.getAttribute('title') || element.textContent
          return { tag: element.tagName.toLowerCase(), id: element.id, name: (name ?? '').trim().slice(0, 40) }
        }))
      }
      const reached = stops.filter(Boolean)
      assert.deepEqual(reached.filter((stop) => stop.name === '' || ['style', 'script', 'link'].includes(stop.tag)), [], JSON.stringify(reached))
      assert.ok(reached.some((stop) => stop.id === 'user-avatar'), `the avatar menu is in the Tab order: ${JSON.stringify(reached)}`)

      // Tab onto the avatar (once round the page from the top) and open its menu with Enter.
      await page.locator('body').focus()
      for (let step = 0; step < 40 && !(await page.evaluate(() => document.activeElement?.id === 'user-avatar')); step++) {
        await page.keyboard.press('Tab')
      }
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Account menu')
      await page.keyboard.press('Enter')
      await page.locator('.v-overlay--active .v-list-item', { hasText: 'Log Out' }).waitFor({ timeout: 5000 })
    } finally {
      await browser.close()
    }
  })
})
