// Unlocked story keys and the remembered account password, in plain module memory only: never a reactive store,
// never storage, so neither devtools nor payload serialisation nor a reload can reveal them.

const keys = new Map<string, CryptoKey>()
let accountPassword: string | null = null

export const storyKeyRing = Object.freeze({
  set(storyId: string, key: CryptoKey): void {
    keys.set(storyId, key)
  },
  get(storyId: string): CryptoKey | null {
    return keys.get(storyId) ?? null
  },
  delete(storyId: string): void {
    keys.delete(storyId)
  },
  setAccountPassword(password: string): void {
    accountPassword = password
  },
  getAccountPassword(): string | null {
    return accountPassword
  },
  /** At sign-out: forgets every key and the password. */
  clear(): void {
    keys.clear()
    accountPassword = null
  },
})
