import { computed } from 'vue'
import { useUserState } from './user-state'

/** The workspace uid every story operation takes first, and whether it is the guest workspace. */
export function useWorkspace() {
  const state = useUserState()
  return {
    uid: computed(() => state.workspaceUid),
    isGuest: computed(() => state.isGuest),
  }
}
