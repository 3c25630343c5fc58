import { beforeEach, describe, expect, it, vi } from 'vitest'

import { dismissMatching } from './notifications'
import { useNotificationsSignal } from './page-state'

const api = vi.hoisted(() => ({ fetchNotifications: vi.fn(), dismissNotification: vi.fn() }))
vi.mock('@shell/api', () => api)

const NOTIFICATIONS = [
  { id: 'n1', type: 'new-comment', story_id: 's1' },
  { id: 'n2', type: 'new-comment', story_id: 's2' },
  { id: 'n3', type: 'request-feedback', story_id: 's1' },
  { id: 'n4', type: 'new-comment', story_id: 's1' },
]
const commentsOnS1 = (n: { type: string; story_id?: string }) => n.type === 'new-comment' && n.story_id === 's1'

beforeEach(() => {
  api.fetchNotifications.mockReset().mockResolvedValue(NOTIFICATIONS)
  api.dismissNotification.mockReset().mockResolvedValue(undefined)
})

describe('dismissMatching', () => {
  it('dismisses every match and raises the signal once', async () => {
    const before = useNotificationsSignal().value
    await dismissMatching('alice', commentsOnS1)
    expect(api.fetchNotifications).toHaveBeenCalledWith('alice')
    expect(api.dismissNotification.mock.calls).toEqual([['alice', 'n1'], ['alice', 'n4']])
    expect(useNotificationsSignal().value).toBe(before + 1)
  })

  it('sends nothing and keeps the signal when nothing matches', async () => {
    const before = useNotificationsSignal().value
    await dismissMatching('alice', () => false)
    expect(api.dismissNotification).not.toHaveBeenCalled()
    expect(useNotificationsSignal().value).toBe(before)
  })

  it.each([
    ['the list fails', () => api.fetchNotifications.mockRejectedValue(new Error('offline'))],
    ['one dismissal fails', () => api.dismissNotification.mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error('500'))],
  ])('ends silently without raising the signal when %s', async (_case, breakIt) => {
    breakIt()
    const before = useNotificationsSignal().value
    await expect(dismissMatching('alice', commentsOnS1)).resolves.toBeUndefined()
    expect(useNotificationsSignal().value).toBe(before)
  })
})
