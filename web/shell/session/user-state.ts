// Who is signed in, shared by every page. The uid is set the moment the provider reports a user; the profile
// and account records follow when their fetches answer.
import { defineStore } from 'pinia'
import { fetchAccount, fetchProfile } from '@shell/api'
import { LOCAL_WORKSPACE, localWorkspaceEnabled } from './workspace'

/** The provider's user, as far as the store reads it. */
export interface SessionUser {
  uid: string
  email: string | null
  displayName: string | null
}

type ProfileRecord = Awaited<ReturnType<typeof fetchProfile>>

interface UserStateFields {
  uid: string | null
  email: string | null
  displayName: string | null
  profile: ProfileRecord | null
  account: unknown | null
}

// Raised by every load and every clear: a load that finishes after a newer one started (two quick sign-ins,
// or a sign-out) must not put its records under the newer user's uid.
let loadGeneration = 0

export const useUserState = defineStore('user-state', {
  state: (): UserStateFields => ({ uid: null, email: null, displayName: null, profile: null, account: null }),
  getters: {
    hasUser: (state) => state.uid !== null,
    // The guest flag is read when these are computed, not watched: a change shows at the next change of uid.
    isGuest: (state) => state.uid === null && localWorkspaceEnabled(),
    workspaceUid: (state): string | null => state.uid ?? (localWorkspaceEnabled() ? LOCAL_WORKSPACE : null),
  },
  actions: {
    async load(user: SessionUser): Promise<void> {
      const generation = ++loadGeneration
      this.uid = user.uid
      this.email = user.email
      this.displayName = user.displayName
      const profile = await fetchProfile(user.uid)
      if (generation !== loadGeneration) return
      this.profile = profile
      const account = await fetchAccount(user.uid)
      if (generation !== loadGeneration) return
      this.account = account ?? null
    },
    applyProfilePatch(patch: Partial<NonNullable<ProfileRecord>>): void {
      if (this.profile) Object.assign(this.profile, patch)
    },
    clear(): void {
      loadGeneration++
      this.uid = null
      this.email = null
      this.displayName = null
      this.profile = null
      this.account = null
    },
    isSignedInAsUser(uid: string): boolean {
      return this.uid === uid
    },
  },
})
