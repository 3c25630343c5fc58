// What the profile pages make of a profile record: the title control, the editor's field values and the
// contact patch.
import type { ProfileContact, ProfileRecord } from '@shell/api'
import { DEFAULT_PAGE_SIZE, isPageSize } from '@library/model/pageSizes'
import { DEFAULT_PARAGRAPH_STYLE, validParagraphStyle, type ParagraphStyle } from '@library/model/paragraphStyles'

/** The one control at the end of a profile's title. */
export type ProfileControl = 'edit' | 'friends' | 'request-sent' | 'add-friend'

export function profileControl({ own, friend, requestSent }: { own: boolean, friend: boolean, requestSent: boolean }): ProfileControl {
  if (own) return 'edit'
  if (friend) return 'friends'
  if (requestSent) return 'request-sent'
  return 'add-friend'
}

/** The page size new stories get: the profile's when it is a known one. */
export function pageSizeChoice(profile: ProfileRecord | null | undefined): string {
  const chosen = profile?.default_page_size
  return isPageSize(chosen) ? chosen : DEFAULT_PAGE_SIZE
}

/** The paragraph style new stories get: the profile's made whole, or the default when it is missing or invalid. */
export function paragraphStyleChoice(profile: ProfileRecord | null | undefined): ParagraphStyle {
  return validParagraphStyle(profile?.default_paragraph_style) ?? { ...DEFAULT_PARAGRAPH_STYLE }
}

export const CONTACT_KEYS = ['author', 'address', 'phone', 'email'] as const
export type ContactFields = Record<(typeof CONTACT_KEYS)[number], string>

export function contactFields(profile: ProfileRecord | null | undefined): ContactFields {
  const contact = profile?.contact ?? {}
  return Object.fromEntries(CONTACT_KEYS.map((key) => [key, typeof contact[key] === 'string' ? contact[key] : ''])) as ContactFields
}

/** The contact to save: every field that is not blank, trimmed; blank ones are left out. */
export function contactPatch(fields: ContactFields): ProfileContact {
  const contact: ProfileContact = {}
  for (const key of CONTACT_KEYS) {
    const text = fields[key].trim()
    if (text !== '') contact[key] = text
  }
  return contact
}
