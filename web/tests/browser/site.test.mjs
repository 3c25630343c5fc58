// The public pages and the feedback page against the web service stand-in: the download page offers the
// stand-in's latest installer for this machine with its notes (raw HTML shown as text), the landing page links
// into the app, and a signed-in author sends a report and reads it back.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { openExpansionPanel, useBrowserTestSite, waitForMount, waitForRoute } from './setup.mjs'

const site = useBrowserTestSite({ accounts: true })

async function openSite(path, options = {}) {
  const browser = await site.launchBrowser()
  const { page } = await browser.openApp({ path, ...options })
  await waitForMount(page)
  return { browser, page }
}

describe('site pages', () => {
  it('the download page offers this machine\'s installer, the others and the notes', async () => {
    site.standin.state.releases = [{
      version: '0.3.0',
      name: 'Inkwold 0.3.0',
      published_at: '2026-03-05',
      notes: '## Faster saves\n<b>bold?</b>',
      assets: [
        { name: 'Inkwold-0.3.0.AppImage', size: 12_582_912, download: '/files/Inkwold-0.3.0.AppImage' },
        { name: 'Inkwold-0.3.0.msi', size: 10_485_760, download: 'https://files.example/Inkwold-0.3.0.msi' },
        { name: 'checksums.txt', size: 100, download: '/files/checksums.txt' },
      ],
    }]
    const { browser, page } = await openSite('/download')
    try {
      const primary = page.getByRole('link', { name: 'Download for Linux' })
      await primary.waitFor()
      // The release's day, also for a visitor west of UTC.
      const cdp = await page.context().newCDPSession(page)
      await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'America/Los_Angeles' })
      await page.reload()
      await waitForMount(page)
      await page.getByText('Inkwold 0.3.0 — published March 5, 2026').waitFor({ timeout: 10000 })
      assert.equal(await page.evaluate(() => new Date(2026, 0, 1).getTimezoneOffset()), 480)
      assert.equal(await primary.getAttribute('href'), `${site.config.apiBase}/files/Inkwold-0.3.0.AppImage`)
      await page.getByText('.AppImage · 12.0 MB').waitFor()
      assert.equal((await page.locator('.download__others').innerText()).trim(), 'Windows (.msi)')
      assert.equal(await page.title(), 'Download Inkwold')

      await page.getByText('Release notes — Inkwold 0.3.0').click()
      await page.locator('.release-notes h2', { hasText: 'Faster saves' }).waitFor()
      assert.equal(await page.locator('.release-notes b').count(), 0)
      assert.match(await page.locator('.release-notes').innerText(), /<b>bold\?<\/b>/)
    } finally {
      await browser.close()
    }
  })

  it('the landing page invites a visitor in, and its footer leads to the feedback page in the app', async () => {
    const { browser, page } = await openSite('/')
    try {
      await page.getByRole('heading', { name: 'Write the story. We\'ll keep the pages.' }).waitFor()
      assert.ok(await page.locator('.landing__actions').getByText('Sign up free').isVisible())
      await page.locator('.site-footer').getByRole('link', { name: 'Feedback' }).click()
      await waitForRoute(page, '/feedback')
      await page.getByText('Sign in to send feedback and see your reports.').waitFor()
    } finally {
      await browser.close()
    }
  })

  it('a signed-in author sends a report and reads it back', async () => {
    const account = await site.createAccount({ email: 'reporter@example.com', displayName: 'Reporter' })
    const { browser, page } = await openSite('/feedback', { as: account })
    try {
      await page.getByText('Nothing yet — your reports and their replies will appear here.').waitFor({ timeout: 15000 })
      await page.getByRole('button', { name: 'Feature request' }).click()
      await page.getByLabel('Title').fill('Chapter colours')
      await page.getByLabel('Details').fill('Let me colour the chapter rail.')
      await page.getByRole('button', { name: 'Send Feedback' }).click()
      await page.getByText(/Thanks — your report is in as IW-\d+\./).waitFor()
      const [sent] = [...site.standin.state.feedback.values()].map((entry) => entry.report)
      assert.equal(sent.type, 'feature')
      assert.match(sent.appVersion, /^web \d/)
      assert.equal(sent.platform, 'linux')

      await openExpansionPanel(page.locator('.v-expansion-panel-title', { hasText: 'Chapter colours' }))
      await page.getByText('Let me colour the chapter rail.').waitFor()
      await page.getByLabel('Reply').fill('Also the plan view, please.')
      await page.getByRole('button', { name: 'Reply', exact: true }).click()
      await page.locator('.feedback__comment', { hasText: 'Also the plan view, please.' }).waitFor()
    } finally {
      await browser.close()
    }
  })
})
