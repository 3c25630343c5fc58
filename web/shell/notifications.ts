// Notifications that become moot once the user looks at what they announce are dismissed in the background.
import { dismissNotification, fetchNotifications } from '@shell/api'
import { useNotificationsSignal } from './page-state'

type Notification = Awaited<ReturnType<typeof fetchNotifications>>[number]

/** Dismisses the user's notifications that pass `test`; never fails, and callers do not wait for it. */
export async function dismissMatching(uid: string, test: (notification: Notification) => boolean): Promise<void> {
  try {
    const matching = (await fetchNotifications(uid)).filter(test)
    if (matching.length === 0) return
    await Promise.all(matching.map((notification) => dismissNotification(uid, notification.id)))
    useNotificationsSignal().value++
  } catch {
    // The bell menu catches up at its next load.
  }
}
