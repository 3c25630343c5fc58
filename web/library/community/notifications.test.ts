import { describe, expect, it } from 'vitest'
import type { NotificationRecord } from '@shell/api'
import { namedUids, newestFirst, notificationTarget, notificationText } from './notifications'

const names = { ann: 'Ann', bo: 'Bo' }
const note = (fields: Partial<NotificationRecord> & { type: string }): NotificationRecord => ({ id: 'n', ...fields })

describe('notification lines', () => {
  it.each([
    [{ type: 'friend-request', request_id: 'ann' }, 'Ann sent you a friend request'],
    [{ type: 'friend-accepted', friend_id: 'bo' }, 'Bo accepted your friend request'],
    [{ type: 'request-feedback', owner_id: 'ann', title: 'Harbour', story_id: 's' }, 'Ann shared “Harbour” with you'],
    [{ type: 'request-feedback', owner_id: 'ann', title: '', story_id: 's' }, 'Ann shared “a story” with you'],
    [{ type: 'new-comment', author_uid: 'bo', count: 1, story_id: 's' }, 'Bo left a comment on your story'],
    [{ type: 'new-comment', author_uid: 'bo', count: 3, story_id: 's' }, 'Bo left 3 comments on your story'],
    // Not resolved yet, or no uid at all.
    [{ type: 'friend-request', request_id: 'zed' }, 'Someone sent you a friend request'],
    [{ type: 'friend-accepted', friend_id: '' }, 'Someone accepted your friend request'],
    [{ type: 'friend-accepted' }, 'Someone accepted your friend request'],
    [{ type: 'birthday', request_id: 'ann' }, 'Notification'],
  ])('%o reads %s', (fields, line) => {
    expect(notificationText(note(fields), names)).toBe(line)
  })

  it.each([
    [{ type: 'friend-request', request_id: 'ann' }, '/me%2F1/friends'],
    [{ type: 'friend-accepted', friend_id: 'ann' }, '/me%2F1/friends'],
    [{ type: 'request-feedback', story_id: 's 1' }, '/shared/s%201'],
    [{ type: 'new-comment', story_id: 's1' }, '/stories/s1'],
    [{ type: 'new-comment' }, null],
    [{ type: 'birthday', story_id: 's1' }, null],
  ])('%o leads to %s', (fields, target) => {
    expect(notificationTarget(note(fields), 'me/1')).toBe(target)
  })
})

describe('notification order and names', () => {
  it('sorts newest first, a missing time last', () => {
    const list = [note({ id: 'a', type: 'x', created_at: 5 }), note({ id: 'none', type: 'x' }), note({ id: 'b', type: 'x', created_at: 9 }), note({ id: 'c', type: 'x', created_at: 7 })]
    expect(newestFirst(list).map((entry) => entry.id)).toEqual(['b', 'c', 'a', 'none'])
  })

  it('collects each named writer once, leaving out empty and unrelated fields', () => {
    expect(namedUids([
      note({ type: 'friend-request', request_id: 'ann' }),
      note({ type: 'friend-accepted', friend_id: 'bo' }),
      note({ type: 'request-feedback', owner_id: 'ann' }),
      note({ type: 'new-comment', author_uid: '' }),
      note({ type: 'new-comment', request_id: 'cy' }),
    ])).toEqual(['ann', 'bo'])
  })
})
