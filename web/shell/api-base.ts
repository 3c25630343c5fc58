// Every web API path is prefixed with the maker's web origin, set once at start-up from the runtime configuration.
let apiPrefix = ''

export function setApiBase(base: string | undefined | null): void {
  apiPrefix = (base ?? '').replace(/\/$/, '')
}

export function withApiBase(path: string): string {
  return apiPrefix && path.startsWith('/') ? apiPrefix + path : path
}

/** The maker's web origin itself, empty when none is configured. */
export function webOrigin(): string {
  return apiPrefix
}
