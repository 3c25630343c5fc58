// Story protection: resealing a story's text, the protection actions and unlocking.
export { resealStory, resealText, type Sealing } from './reseal'
export { applyProtection, type ProtectionAction, type ProtectionOutcome, type ProtectionState } from './protection-actions'
export { unlockStory, type UnlockOutcome, type UnlockWay } from './unlock'
