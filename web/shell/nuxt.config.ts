import { fileURLToPath } from 'node:url'
import { defineNuxtConfig } from 'nuxt/config'

// The frame's layer: start-up steps (plugins, run in file-name order), route guards (middleware) and the
// components that every screen may use without importing them.
export default defineNuxtConfig({
  components: ['./components'].map((dir) => ({ path: fileURLToPath(new URL(dir, import.meta.url)), global: true, pathPrefix: false })),
  css: [
    'vuetify/styles',
    '@mdi/font/css/materialdesignicons.css',
    fileURLToPath(new URL('./styles/tokens.css', import.meta.url)),
  ],
})
