import { fileURLToPath } from 'node:url'

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url))

// A web API key is 39 letters and digits; this one belongs to no project, so a build without real settings
// runs against whatever stands in for the identity provider (tests route its endpoints to a local stand-in).
const DEMO_FIREBASE_API_KEY = 'AIzaSyInkwoldDemoKeyForLocalBuilds00000'

// The front end is a client-only app with hash history: the desktop host serves it from files compiled into
// the executable, and static hosting serves the same files. The frame (start-up steps, guards, shared
// components) is the `shell` layer; every value below can be overridden at build time with NUXT_PUBLIC_* variables.
export default defineNuxtConfig({
  compatibilityDate: '2026-01-01',
  ssr: false,
  extends: ['./shell'],
  modules: ['@pinia/nuxt', '@nuxt/eslint'],
  router: { options: { hashMode: true } },
  // Every component of the story library and the writing workspace may be used on any page without an import,
  // under its file name (and "Lazy" + its name); each loads on first use.
  components: ['library', 'workspace'].map((dir) => ({ path: here(`./${dir}`), pattern: '**/*.vue', global: true, pathPrefix: false })),
  devtools: { enabled: false },
  telemetry: false,
  alias: {
    '@shell': here('./shell'),
    '@library': here('./library'),
    '@workspace': here('./workspace'),
    '@lexicon': here('./lexicon'),
  },
  app: { baseURL: '/', buildAssetsDir: '/_nuxt/', cdnURL: '', head: { htmlAttrs: { lang: 'en' } } },
  runtimeConfig: {
    public: {
      apiBase: 'https://inkwold.app',
      siteOrigin: '',
      editorOrigin: '',
      appVersion: '0.2.1',
      firebase: {
        apiKey: DEMO_FIREBASE_API_KEY,
        authDomain: 'demo-inkwold.firebaseapp.com',
        projectId: 'demo-inkwold',
        storageBucket: 'demo-inkwold.firebasestorage.app',
        messagingSenderId: '000000000000',
        appId: '1:000000000000:web:0000000000000000000000',
        measurementId: 'G-0000000000',
      },
      firebaseEmulators: { authUrl: '' },
    },
  },
  // Every path is rendered on the client; the host page is the only prerendered file.
  routeRules: { '/**': { ssr: false } },
  build: { transpile: ['vuetify'] },
  // Failed page modules are reloaded by the shell's own step, which keeps the route after the "#".
  experimental: { emitRouteChunkError: 'manual' },
  // The subsystem folders sit beside app/, so the type check is told about them.
  typescript: {
    tsConfig: { include: ['shell', 'library', 'workspace', 'lexicon'].map((dir) => here(`./${dir}/**/*`)) },
  },
})
