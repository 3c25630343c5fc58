// Profiles, the account record, friends and notifications.
import type { ApiError } from './request'
import { apiPath, apiRequest, userRequest } from './request'
import type { NotificationRecord, ProfileRecord } from './records'

/** Anyone's public profile; null when the service has none for that uid. */
export async function fetchProfile(uid: string): Promise<ProfileRecord | null> {
  return await apiRequest<ProfileRecord | null>(apiPath`/api/profiles/${uid}`, { method: 'GET' })
}

/** Profiles whose display name matches the text, each with its uid. */
export async function searchProfiles(text: string): Promise<(ProfileRecord & { uid: string })[]> {
  return await apiRequest(`/api/profiles/search?q=${encodeURIComponent(text)}`, { method: 'GET' })
}

/** Saves the changed profile fields; answers the saved fields. */
export async function saveProfile(uid: string, patch: Partial<ProfileRecord>): Promise<Partial<ProfileRecord>> {
  return await userRequest(uid, 'profile', { body: patch })
}

export async function fetchAccount(uid: string): Promise<Record<string, unknown> | null> {
  return await userRequest(uid, 'account', { method: 'GET' })
}

/** Uploads a JPEG data URL as the profile picture; answers where the picture now lives. */
export async function uploadProfileImage(uid: string, image: string): Promise<{ image_url: string }> {
  return await userRequest(uid, 'image', { body: { image } })
}

export async function fetchNotifications(uid: string): Promise<NotificationRecord[]> {
  return await userRequest(uid, 'notifications', { method: 'GET' })
}

export async function dismissNotification(uid: string, id: string): Promise<void> {
  await userRequest(uid, 'notifications/dismiss', { body: { id } })
}

/** Asks `otherUid` to be friends. Already asked, or already friends (409), counts as done. */
export async function sendFriendRequest(uid: string, otherUid: string, message?: string): Promise<void> {
  const body = message === undefined ? { request_id: otherUid } : { request_id: otherUid, message }
  try {
    await userRequest(uid, 'friend/request', { body })
  } catch (error) {
    if ((error as ApiError).statusCode !== 409) throw error
  }
}

/** Accepts the friend request of the given notification. */
export async function confirmFriend(uid: string, id: string): Promise<void> {
  await userRequest(uid, 'friend/confirm', { body: { id } })
}
