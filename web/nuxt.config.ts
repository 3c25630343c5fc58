// The front end is a client-only app with hash history: the desktop host serves it from files compiled into
// the executable, and static hosting serves the same files.
export default defineNuxtConfig({
  compatibilityDate: '2026-01-01',
  ssr: false,
  router: { options: { hashMode: true } },
  devtools: { enabled: false },
  telemetry: false,
})
