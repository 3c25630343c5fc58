// The account's dictionaries, saved against their counter, and their attachment to stories.
import { randomUUID } from 'node:crypto'
import { badRequest, conflict, isObject, notFound, objectBody } from '../http.mjs'
import { ownedStory } from '../state.mjs'

function normalizedName(value) {
  const name = typeof value === 'string' ? value.trim() : ''
  if (name === '' || name.length > 100) throw badRequest('name must be 1 to 100 characters')
  return name
}

function checkData(value) {
  if (!isObject(value)) throw badRequest('data must be dictionary data or a sealed envelope')
  return value
}

function checkEncryption(value) {
  if (value !== null && !isObject(value)) throw badRequest('encryption must be an object or null')
  return value
}

function ownedDictionary(state, uid, id) {
  const entry = state.dictionaries.get(id)
  if (!entry || entry.owner_uid !== uid) throw notFound('Dictionary not found')
  return entry.record
}

export const dictionaryRoutes = [
  {
    name: 'listDictionaries', method: 'GET', path: '/api/:uid/dictionaries', auth: 'self',
    handle: ({ state, params }) => [...state.dictionaries.values()].filter((entry) => entry.owner_uid === params.uid).map((entry) => entry.record),
  },
  {
    name: 'newDictionary', method: 'POST', path: '/api/:uid/dictionaries', auth: 'self',
    handle({ state, params, body, now }) {
      const { name, data = { entries: [], dismissed: [] }, encryption = null } = objectBody(body)
      const record = {
        id: randomUUID(),
        name: normalizedName(name),
        data: checkData(data),
        encryption: checkEncryption(encryption),
        save_counter: 1,
        created_at: now,
        updated_at: now,
      }
      state.dictionaries.set(record.id, { owner_uid: params.uid, record })
      return record
    },
  },
  {
    name: 'saveDictionary', method: 'POST', path: '/api/:uid/dictionaries/:did', auth: 'self',
    handle({ state, params, body, now }) {
      const record = ownedDictionary(state, params.uid, params.did)
      const change = objectBody(body)
      if (change.base !== record.save_counter) throw conflict('Dictionary was saved elsewhere', { counter: record.save_counter })
      const saved = {}
      if ('name' in change) saved.name = normalizedName(change.name)
      if ('data' in change) saved.data = checkData(change.data)
      if ('encryption' in change) saved.encryption = checkEncryption(change.encryption)
      Object.assign(record, saved, { save_counter: record.save_counter + 1, updated_at: now })
      return { counter: record.save_counter }
    },
  },
  {
    name: 'removeDictionary', method: 'POST', path: '/api/:uid/dictionaries/:did/delete', auth: 'self',
    handle({ state, params }) {
      ownedDictionary(state, params.uid, params.did)
      state.dictionaries.delete(params.did)
    },
  },
  {
    name: 'setStoryDictionaries', method: 'POST', path: '/api/:uid/stories/:sid/dictionaries', auth: 'self',
    handle({ state, params, body }) {
      const story = ownedStory(state, params.uid, params.sid)
      const { dictionary_ids: ids } = objectBody(body)
      if (!Array.isArray(ids) || !ids.every((id) => typeof id === 'string')) throw badRequest('dictionary_ids must be a list of ids')
      story.dictionary_ids = [...new Set(ids)]
    },
  },
]
