// The origin helpers bound to this build's runtime configuration and the page's own host.
import { useRuntimeConfig } from '#imports'
import { layoutModeFor, originLinksFor, type LayoutMode, type OriginPair } from './origins'

export function originPair(): OriginPair {
  const config = useRuntimeConfig().public
  return { site: String(config.siteOrigin ?? ''), editor: String(config.editorOrigin ?? '') }
}

export function currentHost(): string {
  return typeof window !== 'undefined' ? window.location.host : ''
}

export function layoutMode(): LayoutMode {
  return layoutModeFor(originPair(), currentHost())
}

export function useOriginLinks() {
  return originLinksFor(originPair())
}
