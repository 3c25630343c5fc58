import { beforeEach, describe, expect, it, vi } from 'vitest'

import { resolveWriterNames } from './writer-names'

const api = vi.hoisted(() => ({ fetchProfile: vi.fn() }))
vi.mock('@shell/api', () => api)

const PROFILES: Record<string, unknown> = {
  ann: { display_name: 'Ann' },
  blank: { display_name: '' },
  gone: null,
}

beforeEach(() => {
  api.fetchProfile.mockReset().mockImplementation(async (uid: string) => {
    if (uid === 'down') throw new Error('offline')
    return PROFILES[uid] ?? null
  })
})

describe('resolveWriterNames', () => {
  it('names every distinct uid, with "Unknown writer" for a missing profile, an empty name or a failed fetch', async () => {
    const names = await resolveWriterNames(['ann', 'blank', '', 'gone', 'ann', 'down'])
    expect(names).toEqual({ ann: 'Ann', blank: 'Unknown writer', gone: 'Unknown writer', down: 'Unknown writer' })
    expect(api.fetchProfile.mock.calls.map(([uid]) => uid).sort()).toEqual(['ann', 'blank', 'down', 'gone'])
  })

  it('asks for each uid once per page, also for failures and for overlapping calls', async () => {
    const [first, second] = await Promise.all([resolveWriterNames(['cy', 'down2']), resolveWriterNames(['cy'])])
    await resolveWriterNames(['cy', 'down2'])
    expect(first).toEqual({ cy: 'Unknown writer', down2: 'Unknown writer' })
    expect(second).toEqual({ cy: 'Unknown writer' })
    expect(api.fetchProfile).toHaveBeenCalledTimes(2)
  })
})
