// The notification kinds: the line each one shows in the bell and where clicking it leads.
import type { NotificationRecord } from '@shell/api'

export const NotificationType = {
  FRIEND_REQUEST: 'friend-request',
  FRIEND_ACCEPTED: 'friend-accepted',
  REQUEST_FEEDBACK: 'request-feedback',
  NEW_COMMENT: 'new-comment',
} as const

export type NotificationType = (typeof NotificationType)[keyof typeof NotificationType]

/** The field of each kind that names the other writer. */
const WRITER_FIELD: Record<NotificationType, string> = {
  [NotificationType.FRIEND_REQUEST]: 'request_id',
  [NotificationType.FRIEND_ACCEPTED]: 'friend_id',
  [NotificationType.REQUEST_FEEDBACK]: 'owner_id',
  [NotificationType.NEW_COMMENT]: 'author_uid',
}

const NAMELESS = 'Someone'

/** A text field of the record; anything else reads as empty. */
export function textField(notification: NotificationRecord, field: string): string {
  const value = notification[field]
  return typeof value === 'string' ? value : ''
}

function writerUid(notification: NotificationRecord): string {
  const field = WRITER_FIELD[notification.type as NotificationType]
  return field ? textField(notification, field) : ''
}

const createdAt = (notification: NotificationRecord) =>
  typeof notification.created_at === 'number' ? notification.created_at : 0

export function newestFirst(list: readonly NotificationRecord[]): NotificationRecord[] {
  return [...list].sort((a, b) => createdAt(b) - createdAt(a))
}

/** The distinct writers the notifications name, for the name resolver. */
export function namedUids(list: readonly NotificationRecord[]): string[] {
  return [...new Set(list.map(writerUid).filter((uid) => uid !== ''))]
}

export function notificationText(notification: NotificationRecord, names: Readonly<Record<string, string>>): string {
  const uid = writerUid(notification)
  const name = (uid !== '' && names[uid]) || NAMELESS
  switch (notification.type) {
    case NotificationType.FRIEND_REQUEST:
      return `${name} sent you a friend request`
    case NotificationType.FRIEND_ACCEPTED:
      return `${name} accepted your friend request`
    case NotificationType.REQUEST_FEEDBACK:
      return `${name} shared “${textField(notification, 'title') || 'a story'}” with you`
    case NotificationType.NEW_COMMENT: {
      const count = typeof notification.count === 'number' ? notification.count : 0
      return count === 1
        ? `${name} left a comment on your story`
        : `${name} left ${count} comments on your story`
    }
    default:
      return 'Notification'
  }
}

/** Where the notification leads, or null: friendship news to the user's friends page, stories to their pages. */
export function notificationTarget(notification: NotificationRecord, selfUid: string): string | null {
  const storyId = textField(notification, 'story_id')
  switch (notification.type) {
    case NotificationType.FRIEND_REQUEST:
    case NotificationType.FRIEND_ACCEPTED:
      return `/${encodeURIComponent(selfUid)}/friends`
    case NotificationType.REQUEST_FEEDBACK:
      return storyId ? `/shared/${encodeURIComponent(storyId)}` : null
    case NotificationType.NEW_COMMENT:
      return storyId ? `/stories/${encodeURIComponent(storyId)}` : null
    default:
      return null
  }
}
