// Input checks shared by the account and profile pages; each answers true when the text is acceptable as typed.

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/

export const DISPLAY_NAME_MAX = 50
export const MESSAGE_MAX = 5000

export function isValidEmail(text: string): boolean {
  return EMAIL_PATTERN.test(text)
}

export function isValidDisplayName(text: string): boolean {
  return text.length >= 1 && text.length <= DISPLAY_NAME_MAX
}

export function isValidMessage(text: string): boolean {
  return text.length <= MESSAGE_MAX
}
