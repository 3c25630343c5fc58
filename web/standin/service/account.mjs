// Profiles, accounts, notifications, friendship and sign-up.
import { badRequest, conflict, isObject, notFound, objectBody, requireId } from '../http.mjs'
import { notificationsOf, notify, profileOf } from '../state.mjs'

const MAX_IMAGE_CHARS = 4 * 1024 * 1024
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/
const SEARCH_LIMIT = 20

/** What others see of a profile: everything but the contact details. */
function publicProfile(profile) {
  const { contact: _contact, ...visible } = profile
  return visible
}

function checkProfilePatch(patch) {
  const saved = {}
  for (const [field, value] of Object.entries(patch)) {
    switch (field) {
      case 'display_name':
        if (typeof value !== 'string' || value.length < 1 || value.length > 50) throw badRequest('display_name must be 1 to 50 characters')
        break
      case 'description':
        if (typeof value !== 'string' || value.length > 5000) throw badRequest('description must be at most 5000 characters')
        break
      case 'genres':
        if (!Array.isArray(value) || !value.every((genre) => typeof genre === 'string')) throw badRequest('genres must be a list of texts')
        break
      case 'default_page_size':
        if (typeof value !== 'string') throw badRequest('default_page_size must be a text')
        break
      case 'default_paragraph_style':
      case 'contact':
        if (!isObject(value)) throw badRequest(`${field} must be an object`)
        break
      default:
        // Friends change only through a confirmed request, the picture only through an upload.
        throw badRequest(`${field} cannot be saved here`)
    }
    saved[field] = value
  }
  return saved
}

export const accountRoutes = [
  {
    name: 'searchProfiles', method: 'GET', path: '/api/profiles/search', auth: 'token',
    handle({ state, query, caller }) {
      const text = (query.get('q') ?? '').trim().toLowerCase()
      if (text === '') return []
      const found = []
      for (const [uid, profile] of state.profiles) {
        if (uid === caller.uid || !(profile.display_name ?? '').toLowerCase().includes(text)) continue
        found.push({ uid, ...publicProfile(profile) })
        if (found.length === SEARCH_LIMIT) break
      }
      return found
    },
  },
  {
    name: 'fetchProfile', method: 'GET', path: '/api/profiles/:uid', auth: 'token',
    handle({ state, params, caller }) {
      const profile = state.profiles.get(params.uid)
      if (!profile) return null
      return params.uid === caller.uid ? profile : publicProfile(profile)
    },
  },
  {
    name: 'saveProfile', method: 'POST', path: '/api/:uid/profile', auth: 'self',
    handle({ state, params, body }) {
      const saved = checkProfilePatch(objectBody(body))
      Object.assign(profileOf(state, params.uid), saved)
      return saved
    },
  },
  {
    name: 'fetchAccount', method: 'GET', path: '/api/:uid/account', auth: 'self',
    handle: ({ state, params }) => state.accounts.get(params.uid) ?? null,
  },
  {
    name: 'uploadProfileImage', method: 'POST', path: '/api/:uid/image', auth: 'self',
    handle({ state, params, body }) {
      const { image } = objectBody(body)
      if (typeof image !== 'string' || !image.startsWith('data:image/jpeg;base64,') || image.length > MAX_IMAGE_CHARS) {
        throw badRequest('image must be a JPEG data URL')
      }
      // A data URL is an absolute URL: the picture travels inside the profile, with nothing else to serve.
      profileOf(state, params.uid).image_url = image
      return { image_url: image }
    },
  },
  {
    name: 'fetchNotifications', method: 'GET', path: '/api/:uid/notifications', auth: 'self',
    handle: ({ state, params }) => notificationsOf(state, params.uid),
  },
  {
    name: 'dismissNotification', method: 'POST', path: '/api/:uid/notifications/dismiss', auth: 'self',
    handle({ state, params, body }) {
      const id = requireId(objectBody(body).id, 'id')
      const list = notificationsOf(state, params.uid)
      const index = list.findIndex((record) => record.id === id)
      if (index >= 0) list.splice(index, 1)
    },
  },
  {
    name: 'sendFriendRequest', method: 'POST', path: '/api/:uid/friend/request', auth: 'self',
    handle({ state, params, body, now }) {
      const { request_id: otherUid, message } = objectBody(body)
      requireId(otherUid, 'request_id')
      if (otherUid === params.uid) throw badRequest('You cannot befriend yourself')
      if (message !== undefined && (typeof message !== 'string' || message.length > 5000)) throw badRequest('message must be at most 5000 characters')
      if ((state.profiles.get(params.uid)?.friends ?? []).includes(otherUid)) throw conflict('Already friends')
      const pending = notificationsOf(state, otherUid).some((record) => record.type === 'friend-request' && record.request_id === params.uid)
      if (pending) throw conflict('Friend request already sent')
      notify(state, otherUid, 'friend-request', message === undefined ? { request_id: params.uid } : { request_id: params.uid, message }, now)
    },
  },
  {
    name: 'confirmFriend', method: 'POST', path: '/api/:uid/friend/confirm', auth: 'self',
    handle({ state, params, body, now }) {
      const id = requireId(objectBody(body).id, 'id')
      // Only the addressee holds the request notification, so only the addressee can confirm it.
      const list = notificationsOf(state, params.uid)
      const request = list.find((record) => record.id === id && record.type === 'friend-request')
      if (!request) throw notFound('Friend request not found')
      const requester = request.request_id
      for (const [uid, friend] of [[params.uid, requester], [requester, params.uid]]) {
        const profile = profileOf(state, uid)
        profile.friends = [...new Set([...(profile.friends ?? []), friend])]
      }
      // Crossed requests are answered together.
      state.notifications.set(params.uid, list.filter((record) => !(record.type === 'friend-request' && record.request_id === requester)))
      state.notifications.set(requester, notificationsOf(state, requester).filter((record) => !(record.type === 'friend-request' && record.request_id === params.uid)))
      notify(state, requester, 'friend-accepted', { friend_id: params.uid }, now)
    },
  },
  {
    name: 'signUp', method: 'POST', path: '/api/signup', auth: 'none',
    async handle({ state, body, createIdentity, now }) {
      const { email, password, display_name: name } = objectBody(body)
      if (typeof email !== 'string' || !EMAIL_PATTERN.test(email)) throw badRequest('Please enter a valid email address.')
      if (typeof name !== 'string' || name.length < 1 || name.length > 50) throw badRequest('Please enter a display name.')
      if (typeof password !== 'string' || password.length < 8) throw badRequest('Please enter a password with at least 8 characters.')
      const uid = await createIdentity({ email, password, displayName: name })
      state.accounts.set(uid, { uid, email, created_at: now })
      state.profiles.set(uid, { display_name: name, friends: [] })
      return { uid }
    },
  },
]
